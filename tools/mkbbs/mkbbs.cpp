// fernwick-mkbbs DIR [--users N] [--seed S] [--com1 DEVICE]: writes a complete sample
// TRIBBS installation with DIR as node 1's main directory, every record through the
// data layer's own operations, and the door's configuration and drop files for a local
// session and for a caller on COM1. Prints the configuration files' paths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbsdata/farea.h"
#include "bbsdata/fieldtext.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/node.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "platform/clock.h"
#include "tools/mkbbs/doorfiles.h"
#include "tools/mkbbs/people.h"

namespace fs = std::filesystem;

namespace {

// Written to the system data, the welcome message, both configuration files and both drop files,
// so one constant keeps them in agreement.
const char *const BBSName = "Fernwick Sample BBS";
const char *const SysopName = "Joe Sysop";

// An entry's position gives its record number: the one at index i becomes record i + 1. Inserting
// a row in the middle therefore renumbers the conferences or areas after it, and moves the
// conference numbers that main posts to.
struct Area {
  const char *Name;
  bool Private;
};
const Area Conferences[] = {{"Main Board", false},
                            {"Sysop Lounge", true},
                            {"Programming", false},
                            {"Beta Testers", true},
                            {"Buy and Sell", false}};
const Area FileAreas[] = {
    {"General Uploads", false}, {"Sysop Utilities", true}, {"Games", false}, {"Registered Users Only", true}};
// Taken from the arrays, so a new row also lengthens the loops that write the records and the
// rights.
constexpr int16_t kConferenceCount = sizeof Conferences / sizeof Conferences[0];
constexpr int16_t kFileAreaCount = sizeof FileAreas / sizeof FileAreas[0];

// Messages are dated by this clock, so that a seed always gives the same files; waits
// still take real time.
struct PostingClock final : PlatformClock {
  // Bound when the object is constructed, which main does before it installs the object with
  // SetClock, so the waits go to the clock that was in force until then.
  PlatformClock &real = Clock();
  PlatformDateTime Now() override { return {2026, 12, 22, 10, 30, 0}; }
  int64_t Milliseconds() override { return real.Milliseconds(); }
  void Sleep(int32_t ms) override { real.DelayMs(ms); }
  void AwaitInput(int32_t ms) override { real.WaitForInput(ms); }
};

int Usage() {
  std::fprintf(stderr,
               "usage: fernwick-mkbbs DIR [--users N] [--seed S] [--com1 DEVICE]\n"
               "  N from 1 to 32767 (default 50), S a number (default 1),\n"
               "  DEVICE the serial device or pseudo-terminal of COM1 (default /dev/ttyS0)\n");
  return 2;
}

// Each record is built in the table's shared Data buffer and then written under its number, so
// nothing may use that buffer between the first assignment and Write.
void WriteConferences() {
  TBMconf_Dat.Open();
  for (int16_t c = 1; c <= kConferenceCount; ++c) {
    MCONFDATA &record = TBMconf_Dat.Data;
    // The flag below is only ever switched on, so without this clearing "Programming" would
    // inherit the private bit left by "Sysop Lounge".
    std::memset(&record, 0, sizeof record);
    SetField(record.Name, Conferences[c - 1].Name);
    if (Conferences[c - 1].Private) record.Flags[0] |= kMconfPrivate;
    ApplyWriteRule(record);
    TBMconf_Dat.Write(c);
  }
  TBMconf_Dat.Close();
}

void WriteFileAreas() {
  TBFarea_Dat.Open();
  for (int16_t a = 1; a <= kFileAreaCount; ++a) {
    FAREADATA &record = TBFarea_Dat.Data;
    // As with the conferences, the private bit is only added, so the buffer has to start from zero
    // for each area.
    std::memset(&record, 0, sizeof record);
    SetField(record.Name, FileAreas[a - 1].Name);
    if (FileAreas[a - 1].Private) record.Flags |= kFareaPrivate;
    TBFarea_Dat.Write(a);
  }
  TBFarea_Dat.Close();
}

// Writes the user's record and nothing else; main adds the two index entries under the same number
// straight afterwards, and a user without them could not be found by name or alias.
void WriteUser(int32_t number, const SampleUser &user) {
  USERSDATA &record = TBUsers_Dat.Data;
  std::memset(&record, 0, sizeof record);
  SetField(record.Name, user.Name.c_str());
  SetField(record.Alias, user.Alias.c_str());
  SetField(record.Password, user.Password.c_str());
  SetField(record.Address1, user.Address1.c_str());
  SetField(record.Address2, user.Address2.c_str());
  SetField(record.City, user.City.c_str());
  SetField(record.State, user.State.c_str());
  SetField(record.Country, user.Country.c_str());
  SetField(record.ZipCode, user.ZipCode.c_str());
  SetField(record.PhoneNumber, user.PhoneNumber.c_str());
  SetField(record.Birthday, user.Birthday.c_str());
  SetField(record.FirstCallDate, user.FirstCallDate.c_str());
  SetField(record.ExpireDate, user.ExpireDate.c_str());
  SetField(record.LastCall, user.LastCall.c_str());
  record.ExpertMode = user.ExpertMode;
  record.SecurityLevel = user.SecurityLevel;
  record.Logons = user.Logons;
  record.TimeLeftToday = user.TimeLeftToday;
  record.Protocol = user.Protocol;
  record.CallsToday = user.CallsToday;
  record.Editor = user.Editor;
  record.InitialChatOff = user.InitialChatOff;
  record.FilesToday = user.FilesToday;
  record.UploadedFiles = user.UploadedFiles;
  record.DownloadedFiles = user.DownloadedFiles;
  record.UploadedKbytes = user.UploadedKbytes;
  record.DownloadedKbytes = user.DownloadedKbytes;
  record.MessagesPosted = user.MessagesPosted;
  record.KbytesToday = user.KbytesToday;
  SetBit(record.Flags, USERS_LockedOut, user.LockedOut);
  SetBit(record.Flags, USERS_DeleteUser, user.DeleteUser);
  SetBit(record.Flags, USERS_NoWaitingCheck, user.NoWaitingCheck);
  // Applied once all the fields are in place, directly before the write.
  ApplyWriteRule(record);
  TBUsers_Dat.Write(number);
}

// The rights matrices: the sysop has every right; others sometimes have access to a
// private conference or area, are now and then a conference's co-sysop, and have queued
// most public conferences.
void WriteRights(int32_t users, SampleRandom &random) {
  // The counter is wider than the uint16_t the record functions take; main's limit of 32767 users
  // keeps the casts below lossless.
  for (int32_t u = 1; u <= users; ++u) {
    bool sysop = u == 1;
    for (int16_t c = 1; c <= kConferenceCount; ++c) {
      USERSSUPMESSAGES &record = TBUsers_Spm.Data;
      std::memset(&record, 0, sizeof record);
      bool isPrivate = Conferences[c - 1].Private;
      // The sysop test comes first, so user 1 uses up no random numbers. The others draw two per
      // public conference, three per private one and one per private file area: 3 * 2 + 2 * 3 + 2
      // = 14 each. Adding a draw or a conference shifts the rights that follow it for a given
      // seed.
      record.Queued = static_cast<int16_t>(sysop || random.Chance(isPrivate ? 30 : 70));
      // For anyone but the sysop the bit stays off in a public conference, without a draw.
      SetBit(record.Flags, SPM_PrivateAccess, sysop || (isPrivate && random.Chance(25)));
      SetBit(record.Flags, SPM_CoSysop, sysop || random.Chance(3));
      ApplyWriteRule(record);
      TBUsers_Spm.Write(UsersSpmRecord(static_cast<uint16_t>(u), c, TBNumberOfMessageAreas));
    }
    for (int16_t a = 1; a <= kFileAreaCount; ++a) {
      USERSSUPFILES &record = TBUsers_Spf.Data;
      record.Flags[0] = 0;
      // Public areas leave the bit off for ordinary users, so it marks only access granted to a
      // private one; the sysop has it everywhere.
      SetBit(record.Flags, SPF_Access, sysop || (FileAreas[a - 1].Private && random.Chance(30)));
      ApplyWriteRule(record);
      TBUsers_Spf.Write(UsersSpfRecord(static_cast<uint16_t>(u), a, TBNumberOfFileAreas));
    }
  }
}

// A message text as it is stored: each line ended by a CR, an empty line as one blank,
// then a NUL.
std::string MessageText(const std::vector<std::string> &lines) {
  std::string text;
  // {"Hi", ""} becomes "Hi", CR, blank, CR: five characters before the closing NUL.
  for (const std::string &line : lines) text += (line.empty() ? " " : line) + "\r";
  // Adding the char, not a string literal, is what stores the NUL inside the string, so that
  // size() counts it. A literal "\0" would append nothing.
  return text + '\0';
}

void Post(int16_t conference, const std::string &from, const std::string &to, const char *subject,
          const std::vector<std::string> &lines) {
  std::string text = MessageText(lines);
  // The length passed includes the final NUL. The text is a local copy that lives until the call
  // returns.
  AddMessage(conference, from.c_str(), to.c_str(), subject, text.data(), static_cast<int32_t>(text.size()));
}

bool WriteText(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a write that fails only at that point, as on a
  // full disk, still gives false.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage();
  std::string dir_arg;
  long users = 50;
  unsigned long long seed = 1;
  std::string com1 = "/dev/ttyS0";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option given last, without its value, fails this test and ends in the usage message,
    // because the next branch refuses a leading dash.
    if ((arg == "--users" || arg == "--seed" || arg == "--com1") && i + 1 < argc) {
      const char *value = argv[++i];
      char *end = nullptr;
      if (arg == "--users") users = std::strtol(value, &end, 10);
      if (arg == "--seed") seed = std::strtoull(value, &end, 10);
      if (arg == "--com1") com1 = value;
      else if (*value == '\0' || *end != '\0') return Usage();
    } else if (!arg.empty() && arg[0] != '-' && dir_arg.empty()) {
      dir_arg = arg;
    } else {
      return Usage();
    }
  }
  // A number too large for strtol comes back as the largest long, which this range check also
  // refuses.
  if (dir_arg.empty() || users < 1 || users > 32767) return Usage();

  // Made absolute and tidied as text only, so "./bbs/" under /home becomes "/home/bbs/"; the loop
  // below then drops the trailing slash but leaves a lone "/" as it is.
  fs::path root = fs::absolute(dir_arg).lexically_normal();
  std::string main_dir = root.string();
  while (main_dir.size() > 1 && main_dir.back() == '/') main_dir.pop_back();
  // The longest data path below it is "\MWORK\USERS.IDX"; DOS paths hold 80 characters.
  if (main_dir.size() > 80 - 16) {
    std::fprintf(stderr, "fernwick-mkbbs: %s is too long for a BBS main directory (at most 64 characters)\n",
                 main_dir.c_str());
    return 1;
  }
  std::error_code error;
  for (const char *sub : {"MWORK", "NWORK", "DISPLAY", "LOCAL", "COM1"}) fs::create_directories(root / sub, error);
  if (error) {
    std::fprintf(stderr, "fernwick-mkbbs: cannot create %s: %s\n", main_dir.c_str(), error.message().c_str());
    return 1;
  }
  // Either file is enough to stop, before anything is written over an existing installation.
  if (fs::exists(root / "SYSDAT1.DAT") || fs::exists(root / "MWORK" / "USERS.DAT")) {
    std::fprintf(stderr, "fernwick-mkbbs: %s already holds a BBS\n", main_dir.c_str());
    return 1;
  }
  // Both are the same directory, as this installation is node 1 itself. They are set before the
  // first data file is touched.
  SetField(TBNode1sMainDirectory, main_dir.c_str());
  SetField(TBNodesMainDirectory, main_dir.c_str());
  PostingClock clock;
  SetClock(&clock);

  TBSysDat1_Dat.Initialize();
  // Read back, changed in two fields and written again, so the other values that Initialize stored
  // are kept.
  ReadSysDat1();
  SetField(TBSysDat1_Dat.Data.BBSName, BBSName);
  SetField(TBSysDat1_Dat.Data.SysopName, SysopName);
  WriteSysDat1();
  TBSysDat2_Dat.Initialize();
  TBNode_Dat.Initialize();
  WriteConferences();
  WriteFileAreas();

  TBInitialize();
  std::vector<SampleUser> people = MakeSampleUsers(static_cast<int32_t>(users), seed, SysopName);
  // Complete index files: writing the last slot empty gives the whole table, the slots
  // before it reading as zeros, which is empty.
  std::memset(&TBUsers_Idx.Data, 0, sizeof TBUsers_Idx.Data);
  TBUsers_Idx.Write(kIndexSlots);
  std::memset(&TBAlias_Idx.Data, 0, sizeof TBAlias_Idx.Data);
  TBAlias_Idx.Write(kIndexSlots);
  // The record number and the number in both index entries must be the same n, with people[n - 1]
  // as its user; the sysop is thus record 1, as the drop files state.
  for (int32_t n = 1; n <= static_cast<int32_t>(people.size()); ++n) {
    WriteUser(n, people[n - 1]);
    TBUsers_Idx.Insert(people[n - 1].Name.c_str(), n);
    TBAlias_Idx.Insert(people[n - 1].Alias.c_str(), n);
  }
  // A generator with a starting state of its own: with the plain seed it would replay the numbers
  // that produced the people, and drawing rights from theirs would tie the two together.
  SampleRandom rights(seed ^ 0x5A5A5A5Aull);
  WriteRights(static_cast<int32_t>(people.size()), rights);

  // Small installations fall back on the sysop: with one user both are the sysop, with two only
  // the alias is. The references point into people, which must not change from here on.
  const std::string &first = people.size() > 1 ? people[1].Name : people[0].Name;
  const std::string &second = people.size() > 2 ? people[2].Alias : people[0].Alias;
  Post(1, SysopName, first, "Welcome aboard",
       {"Hello " + first + ",", "", std::string("Welcome to ") + BBSName + ". Read the bulletins,",
        "and say hello in the Main Board.", "", "Joe"});
  Post(1, second, "All", "New file areas", {"Has anyone tried the new games area?", "", "Cheers"});
  Post(2, first, SysopName, "Beta access", {"Could I join the beta testers?", "Thanks!"});

  std::string node1 = main_dir + "/";
  std::string welcome = node1 + "WELCOME.TXT";
  bool ok = WriteText(welcome,
                      "Welcome, you are now a validated member.\n\nYour time and "
                      "file limits have been raised.\nEnjoy your stay!\n");
  DoorConfig config;
  config.BBSName = BBSName;
  config.SysopName = SysopName;
  // Without a separator of its own: the data layer adds one before every relative name,
  // and a trailing one would take the 80th character of the longest data path.
  config.Node1Directory = main_dir;
  config.ComDevice = com1;
  // A number other than 0 makes WriteDoorConfig add the validation settings; 1 is "Main Board".
  config.WelcomeConference = 1;
  config.WelcomeText = welcome;
  const SampleUser &sysop = people[0];
  DropCall call;
  call.UserNumber = 1;
  call.UserName = sysop.Name;
  call.Alias = sysop.Alias;
  call.PhoneNumber = sysop.PhoneNumber;
  call.CityState = sysop.City + ", " + sysop.State;
  call.Birthday = sysop.Birthday;
  call.BBSName = BBSName;
  call.SecurityLevel = sysop.SecurityLevel;
  call.MinutesLeft = 60;

  // The two sessions share one config and one call. Only the drop directory and the line settings
  // change between them, so the local files must be written before the caller's values are set.
  std::string local_cfg = node1 + "FERNWICK.CFG", caller_cfg = node1 + "FERNWICK-COM1.CFG";
  config.DropDirectory = node1 + "LOCAL/";
  // The write stands before ok so that it is still attempted after an earlier failure; the other
  // way round, && would skip it.
  ok = WriteDoorConfig(local_cfg, config) && ok;
  ok = WriteTribbsSys(node1 + "LOCAL/TRIBBS.SYS", call) && ok;
  config.DropDirectory = node1 + "COM1/";
  call.SerialPort = 1;
  // Being nonzero, the rate also turns the hardware flow control line of TRIBBS.SYS to Y; the
  // local file, with the default 0, has N.
  call.BaudRate = 38400;
  call.ErrorCorrecting = true;
  ok = WriteDoorConfig(caller_cfg, config) && ok;
  ok = WriteTribbsSys(node1 + "COM1/TRIBBS.SYS", call) && ok;
  // The clock is a local object, so it is taken out before main returns. No return lies between
  // installing it and this line.
  SetClock(nullptr);
  if (!ok) {
    std::fprintf(stderr, "fernwick-mkbbs: cannot write the door's files under %s\n", main_dir.c_str());
    return 1;
  }
  // Only these two paths go to standard output, errors going to stderr, so a script can read them
  // line by line.
  std::printf("%s\n%s\n", local_cfg.c_str(), caller_cfg.c_str());
  return 0;
}
