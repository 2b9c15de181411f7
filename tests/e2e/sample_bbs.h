// The sample BBS the door's end-to-end tests run on: the generator's installation of 12
// users in a temporary directory (COM1 on a given device), its files and records read
// back, and the way from the search menu into the editor. The harness itself is in
// tests/e2e/harness.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bbsdata/users.h"
#include "tests/e2e/harness.h"

extern const char kMenuPrompt[];    // the search menu's
extern const char kEditorPrompt[];  // the editor's

struct SampleBbs {
  static constexpr int Users = 12;
  explicit SampleBbs(const std::string &com1 = "/dev/ttyS0");
  // A file's bytes as they stand now ("" for a missing file), relative to the BBS.
  std::string Bytes(const std::string &relative) const;
  USERSDATA User(int n) const;  // record n of MWORK/USERS.DAT
  // The user number USERS.IDX holds for name, 0 for none (through the data layer).
  int32_t Indexed(const std::string &name) const;
  // USERS.IDX as the data layer leaves it after renaming from to to (made in a copy).
  std::string IndexAfterRename(const std::string &from, const std::string &to) const;

  TempDir dir;
  bool ok = false;  // the generator succeeded
};

// From the search menu, U and the number: the editor shows that user.
void OpenUser(TmuxConsole &door, int number);

// At the search menu, Q: the door ends with status 0.
void QuitFromMenu(TmuxConsole &door);
// In the editor, Esc (nothing changed, or nothing to ask), then QuitFromMenu.
void QuitFromEditor(TmuxConsole &door);

// A record's fixed-size text as stored, up to its terminator or its end.
template <size_t N>
std::string StoredText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The console's text with the rows run together, for messages that wrap.
std::string Flat(TmuxConsole &door);
