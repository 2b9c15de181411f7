// The files the data layer opens when it starts (TBInitialize, then SYSDAT1.DAT's record),
// each under node 1's main directory with its record size: the one list that fernwick-
// admin's read-only commands look for before anything could create them, and that the
// set-up check reports on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/farea.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"

struct StartFile {
  const char *name;  // relative to node 1's main directory, as TBMakePathName takes it
  size_t record;
  // At least one record, or the door stops ("Possibly Corrupted Data File"); a file
  // missing here is created empty on open and so stops it too. The others are made empty.
  bool needs_a_record;
  int32_t exact_records;  // the records the file always has (an index's slots), 0 for any
};

inline constexpr StartFile kStartFiles[] = {
    {"SYSDAT1.DAT", sizeof(SYSDAT1DATA), true, 0},
    {"MWORK\\MCONF.DAT", sizeof(MCONFDATA), false, 0},
    {"MWORK\\FAREA.DAT", sizeof(FAREADATA), false, 0},
    {"MWORK\\USERS.DAT", sizeof(USERSDATA), false, 0},
    {"MWORK\\USERS.SPM", sizeof(USERSSUPMESSAGES), false, 0},
    {"MWORK\\USERS.SPF", sizeof(USERSSUPFILES), false, 0},
    {"MWORK\\USERS.IDX", sizeof(USERSINDEX), false, kIndexSlots},
    {"MWORK\\ALIAS.IDX", sizeof(USERSINDEX), false, kIndexSlots},
};
