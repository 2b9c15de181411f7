// The scanner's test bench: the fake clock and scripted console, the door in local mode
// on the screen model, and a small BBS in a temp directory (users, conferences, file
// areas) opened as the scanner opens it. A wait for a key when the script has run out
// throws OutOfKeys, so a test ends there instead of idling into the door's inactivity
// exit; a test that means to stop at a key wait expects it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "platform/frame.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"
#include "tests/support/temp_dir.h"

struct OutOfKeys {};

// A user record with the fields a test names; everything else zero.
struct TestUser {
  std::string name{}, alias{}, password{}, address1{}, city{}, zip{}, phone{}, birthday{}, expire{};
  int16_t level = 10;
};
USERSDATA MakeUser(const TestUser &user);

class AppTest : public ::testing::Test {
 protected:
  AppTest();
  ~AppTest() override;

  // MWORK/USERS.DAT with these users, USERS.SPM and USERS.SPF sized for them and the
  // conferences and file areas written so far; the files opened as start-up opens them.
  void WriteUsers(const std::vector<USERSDATA> &users);
  // A USERS.DAT of count empty records (for the 16-bit limit), written sparse.
  void WriteUserCount(int32_t count);
  // MCONF.DAT / FAREA.DAT with entries "Conference n" / "File Area n"; the numbers in
  // private_ones are private.
  void WriteConferences(int count, const std::vector<int> &private_ones = {});
  void WriteFileAreas(int count, const std::vector<int> &private_ones = {});
  void SetSpmFlags(int user, int conference, uint8_t flags);
  void SetSpfFlags(int user, int area, uint8_t flags);

  // The door in remote mode on a recorded line, so the bytes sent can be read.
  void StartCaller();
  std::string CallerText() const { return line.Sent(); }

  const Frame &Screen();
  std::string Row(int row, int first = 1, int last = Frame::Columns);
  uint8_t Attr(int row, int column);
  // The first frame shown on the console that holds text, or null.
  const Frame *PresentedWith(const std::string &text);

  FakeClock clock;
  FakeConsole console;
  FakeLine line;
  TempDir temp;
  std::string dir;  // node 1's main directory, ending in '/'
};
