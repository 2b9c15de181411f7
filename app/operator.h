// Who runs the door and how far they may go. The sysop at the local console is always
// the sysop; a remote operator (a caller on a line, standard I/O or a socket) is the
// sysop at SYSOPLEVEL= or above, a co-sysop below it, and is turned away below
// MINLEVEL=. Each limit is asked where its action is carried out (the save, the
// validation, the usergram, the access editors, the report's open); the editor's
// screens only say so. The settings come from app/config.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/users.h"

inline constexpr char kStaffOnly[] = "Sorry, this door is for the sysop's staff only.";
inline constexpr char kReadOnlyUser[] = "Read only: this user's level is at or above your own";
inline constexpr char kSysopOnlyRights[] = "Only the sysop may change co-sysop rights";

inline constexpr size_t kReportDirectorySize = 80;

struct OperatorSettings {
  int16_t min_level = 0;                             // MINLEVEL=
  int16_t sysop_level = 0;                           // SYSOPLEVEL=, 0: every operator is the sysop
  char report_directory[kReportDirectorySize] = "";  // REPORTDIR=, empty: anywhere
};

class Operator {
 public:
  // Once the drop file and the configuration are read.
  void Settle(const OperatorSettings &settings, int16_t level, bool at_console);

  bool CoSysop() const { return co_sysop_; }
  int16_t Level() const { return level_; }
  bool AtConsole() const { return at_console_; }
  const char *RoleName() const { return co_sysop_ ? "Co-sysop" : "Sysop"; }
  // SYSOPLEVEL= is given: the status line shows the role and the audit names the level.
  bool RolesInUse() const { return settings_.sysop_level > 0; }
  // A remote caller below MINLEVEL=: the door ends before it opens a data file.
  bool TurnedAway() const { return !at_console_ && level_ < settings_.min_level; }

  // Whether the operator may change this user (and see the password): the sysop any, a
  // co-sysop one below their own level.
  bool MayChange(const USERSDATA &user) const { return !co_sysop_ || user.SecurityLevel < level_; }
  bool MaySetLevel(int32_t level) const { return !co_sysop_ || level <= level_; }
  bool MayChangeCoSysopRights() const { return !co_sysop_; }

  // Where a report or output file named typed goes: as typed for the sysop at the
  // console (and a remote sysop without REPORTDIR=); otherwise a bare name in REPORTDIR=.
  // False with the reason to show when the name is refused. own_files_only: an existing
  // file may then be written only when the door made it (not a link, this user's own).
  bool ReportPath(const char *typed, char *path, size_t size, const char *&refusal, bool &own_files_only) const;

 private:
  OperatorSettings settings_;
  int16_t level_ = 0;
  bool at_console_ = true;
  bool co_sysop_ = false;
};

// The door's operator, settled by the start-up.
Operator &TheOperator();
