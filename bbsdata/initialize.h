// Start-up of the BBS data files: the sharing check, SYSDAT1.DAT's record 1, the counts
// of conferences and file areas, and the user files and name indexes opened for the run.
// The records themselves are in sysdat.h, mconf.h, farea.h, users.h and index.h.
#pragma once
#include <cstdint>

// The record counts of MCONF.DAT and FAREA.DAT (low 16 bits): conferences and file areas
// are numbered from 1 in the order of those files, and they are the widths of the
// USERS.SPM and USERS.SPF matrices. Fixed for the run by TBInitialize.
extern int16_t TBNumberOfMessageAreas;
extern int16_t TBNumberOfFileAreas;

// Called once, after TBNode1sMainDirectory is set. A SYSDAT1.DAT without record 1 is
// reported through TBErrorRoutine (whose default ends the program).
void TBInitialize();
