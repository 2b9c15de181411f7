// Every global file object, defined in this one unit in the order of the data set's
// table, so that they are destroyed in the reverse of it at program end (events file
// first, SYSDAT1.DAT last). An object of a file class lives here or nowhere.
#include "bbsdata/doorstmp.h"
#include "bbsdata/events.h"
#include "bbsdata/farea.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/network.h"
#include "bbsdata/node.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "bbsdata/whoson.h"

SYSDAT1_DAT TBSysDat1_Dat;
SYSDAT2_DAT TBSysDat2_Dat;
NODE_DAT TBNode_Dat;
USERS_DAT TBUsers_Dat;
USERS_IDX TBUsers_Idx;
USERS_IDX TBAlias_Idx;
USERS_SPM TBUsers_Spm;
USERS_SPF TBUsers_Spf;
MCONF_DAT TBMconf_Dat;
NETWORK_DAT TBNetwork_Dat;
MNNNN_HDR TBMnnnn_Hdr;
FAREA_DAT TBFarea_Dat;
DOORS_TMP TBDoors_Tmp;
WHOSON_DAT TBWhoson_Dat;
EVENTS_DAT TBEvents_Dat;
