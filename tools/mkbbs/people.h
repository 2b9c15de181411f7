// The sample users of the generated BBS: plausible, varied and reproducible people drawn
// from a seeded generator, with names and aliases unique without regard to case, so
// that every user can be found through the name indexes. Writing them is mkbbs.cpp's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A small, fast generator whose sequence is the same on every platform for a seed.
struct SampleRandom {
  explicit SampleRandom(uint64_t seed) : state(seed) {}
  uint64_t Next();
  int32_t Below(int32_t n);                 // 0 .. n - 1
  int32_t Between(int32_t lo, int32_t hi);  // lo .. hi inclusive
  bool Chance(int32_t percent);
  uint64_t state;
};

struct SampleUser {
  std::string Name, Alias, Password;
  std::string Address1, Address2, City, State, Country, ZipCode;
  std::string PhoneNumber, Birthday, FirstCallDate, ExpireDate, LastCall;
  int16_t ExpertMode = 0, SecurityLevel = 0, Logons = 0, TimeLeftToday = 0;
  int16_t Protocol = 0, CallsToday = 0, Editor = 0, InitialChatOff = 0, FilesToday = 0;
  int32_t UploadedFiles = 0, DownloadedFiles = 0, UploadedKbytes = 0, DownloadedKbytes = 0;
  int32_t MessagesPosted = 0, KbytesToday = 0;
  bool LockedOut = false, DeleteUser = false, NoWaitingCheck = false;
};

// count users; the first is the sysop, named sysopName, at the highest level.
std::vector<SampleUser> MakeSampleUsers(int32_t count, uint64_t seed, const std::string &sysopName);
