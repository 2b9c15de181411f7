// Every global file object, defined in this one unit in the order of the data set's
// table, so that they are destroyed in the reverse of it at program end (events file
// first, SYSDAT1.DAT last). An object of a file class lives here or nowhere.
#include "bbsdata/users.h"

USERS_DAT TBUsers_Dat;
USERS_SPM TBUsers_Spm;
USERS_SPF TBUsers_Spf;
