// The drop-file readers: one fixture per format whose used lines all differ and whose
// ignored lines hold values that would show if a reader took the wrong line; the files
// other BBS programs wrote; missing lines; the binary PCBOARD.SYS and USERS blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "door/startup.h"
#include "startup_support.h"

namespace {

// The union of what the readers below can set; a format that lacks a field expects the value the
// reset left there. Filled by position, like the fixtures' last braces.
struct Caller {
  std::string name, alias, city, phone;
  int16_t security, minutes, node, ansi, error_correcting;
  int32_t baud;
  int16_t port;
};

// Copies the globals in the order of Caller's fields. Two neighbours of the same type could be
// swapped without a compiler error, so a new field must go into both places at the same position.
Caller Globals() {
  return {TDUserName, TDAlias,     TDCityState,       TDPhoneNumber, TDSecurityLevel, TDMinutesLeft,
          TDNode,     TDAnsiColor, TDErrorCorrecting, TDBaudRate,    TDSerialPort};
}

void ExpectCaller(const Caller &want) {
  Caller got = Globals();
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.alias, want.alias);
  EXPECT_EQ(got.city, want.city);
  EXPECT_EQ(got.phone, want.phone);
  EXPECT_EQ(got.security, want.security);
  EXPECT_EQ(got.minutes, want.minutes);
  EXPECT_EQ(got.node, want.node);
  EXPECT_EQ(got.ansi, want.ansi);
  EXPECT_EQ(got.error_correcting, want.error_correcting);
  EXPECT_EQ(got.baud, want.baud);
  EXPECT_EQ(got.port, want.port);
}

struct Format {
  const char *file;
  void (*reader)();
  // The number, from 1, of the last line the reader needs. CALLINFO.BBS has 36 lines here and
  // needs 35; the tests below cut the file at this line and one line before it.
  size_t last_used;
  std::vector<std::string> lines;
  Caller want;
};

// Ignored lines hold numbers, flag texts and COM names that a reader one line off would
// pick up; initial values the reader must not touch are the globals' own (node 1,
// phone empty ...).
const Format kFormats[] = {
    {"TRIBBS.SYS",
     ReadTribbsSys,
     19,
     {"501", "Carol Q Finch", "PASSWORD", "210", "Y", "N", "45", "555-0102", "Y", "911", "3", "2", "38400", "Y", "N",
      "Y", "N", "77", "Cfinch"},
     {"Carol Q Finch", "Cfinch", "", "555-0102", 210, 45, 3, 0, 1, 38400, 2}},
    {"DOOR.SYS",
     ReadDoorSys,
     36,
     {"COM3:",    "19200",    "8",        "4",          "57600",     "GR",       "GR",       "GR",   "GR", "Dan Oak",
      "Elm Town", "555-0111", "555-0199", "PW",         "120",       "88",       "01/02/93", "3600", "33", "NG",
      "GR",       "24",       "Y",        "1,2",        "0",         "12/31/99", "6",        "X",    "5",  "6",
      "7",        "99999",    "01/01/70", "C:\\MAIN\\", "C:\\GEN\\", "Doak",     "00:00",    "Y"},
     {"Dan Oak", "Doak", "Elm Town", "555-0111", 120, 33, 4, 0, 0, 19200, 3}},
    {"DORINFO1.DEF",
     ReadDorinfo1Def,
     12,
     {"Some BBS", "COM4:", "1", "COM2:", "9600 BAUD,N,8,1", "1", "Ed", "Ray", "Far City", "0", "90", "25", "1"},
     {"Ed Ray", "Ed Ray", "Far City", "", 90, 25, 1, 0, 0, 9600, 2}},
    {"CALLINFO.BBS",
     ReadCallinfoBbs,
     35,
     {"Fay Gray",
      "3",
      "Gap Town",
      "55",
      "21",
      "MONO",
      "COLOR",
      "42",
      "777",
      "12:00",
      "12:00 01/01/93",
      "ABCD",
      "0",
      "99",
      "0",
      "9999",
      "555-0123",
      "01/01/93 12:00",
      "EXPERT",
      "Xmodem",
      "01/01/93",
      "4",
      "24",
      "2",
      "3",
      "4",
      "8",
      "REMOTE",
      "COM2",
      "01/01/60",
      "38400",
      "FALSE",
      "MNP/ARQ Connection",
      "01/01/93 12:00",
      "6",
      "7"},
     {"Fay Gray", "Fay Gray", "Gap Town", "555-0123", 55, 21, 6, 0, 1, 9600, 2}},
    {"SFDOORS.DAT",
     ReadSfdoorsDat,
     24,
     {"5",  "Gus Hale", "PW", "Gus",  "14400", "4",    "18",    "49347", "TRUE",  "FALSE", "30", "9", "8",
      "29", "49328",    "0",  "TRUE", "TRUE",  "TRUE", "38400", "TRUE",  "FALSE", "TRUE",  "2",  "20"},
     {"Gus Hale", "Gus Hale", "", "", 30, 18, 2, 0, 1, 14400, 4}},
    {"CHAIN.TXT",
     ReadChainTxt,
     21,
     {"12", "Ivy", "Ivy Jones", "",     "33",      "F",       "100.00", "01/01/93", "80", "1",   "40", "1",
      "1",  "0",   "1",         "3599", "C:\\G\\", "C:\\D\\", "LOG",    "2400",     "3",  "Sys", "Op"},
     {"Ivy Jones", "Ivy", "", "", 40, 59, 1, 0, 0, 2400, 3}},
};

class DropFileTest : public ::testing::Test {
 protected:
  // The readers write only what their format holds, so without this a value from an earlier test
  // could pass for one that was read.
  void SetUp() override { ResetDoorGlobals(); }
  // Must come before the reader is called, but not necessarily after the file is written: the test
  // of a missing file calls it with nothing in the directory.
  void UseDir() { CopyToDoorPath(DropDir(dir)); }
  static void CopyToDoorPath(const std::string &path) {
    snprintf(doorfilepath, sizeof doorfilepath, "%s", path.c_str());
  }
  TempDir dir;
};

TEST_F(DropFileTest, EachFormatTakesItsLinesAndNoOthers) {
  for (const Format &format : kFormats) {
    SCOPED_TRACE(format.file);
    // Both line ends must give the same fields; a CR left on a line would spoil the names and the
    // flags that are compared exactly.
    for (const char *end : {"\r\n", "\n"}) {
      ResetDoorGlobals();
      dir.Write(format.file, JoinLines(format.lines, end));
      UseDir();
      format.reader();
      ExpectCaller(format.want);
      // As with DOOR32.SYS, a successful read leaves the shared file pointer null.
      EXPECT_EQ(gfile, nullptr);
    }
  }
}

TEST_F(DropFileTest, LastUsedLineNeedsNoLineEnd) {
  for (const Format &format : kFormats) {
    SCOPED_TRACE(format.file);
    ResetDoorGlobals();
    std::vector<std::string> lines(format.lines.begin(), format.lines.begin() + format.last_used);
    dir.Write(format.file, JoinLines(lines, "\r\n", false));
    UseDir();
    format.reader();
    ExpectCaller(format.want);
  }
}

TEST_F(DropFileTest, AFileEndingBeforeTheLastUsedLineIsAReadError) {
  for (const Format &format : kFormats) {
    SCOPED_TRACE(format.file);
    std::vector<std::string> lines(format.lines.begin(), format.lines.begin() + format.last_used - 1);
    dir.Write(format.file, JoinLines(lines));
    UseDir();
    ChildResult result = RunInChild(format.reader);
    EXPECT_EQ(result.status, 1);
    // Read errors end with the newline and then the two bells; the errors for a missing or
    // unopenable file have the bells first. The comparisons are exact, so the two must not be
    // evened out.
    EXPECT_EQ(result.output, "\xFE Error reading file: " + DropDir(dir) + format.file + "!\n\a\a");
  }
}

TEST_F(DropFileTest, MissingDropFileIsNotFound) {
  UseDir();
  ChildResult result = RunInChild(ReadTribbsSys);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "\xFE ERROR: " + DropDir(dir) + "TRIBBS.SYS not found!\a\a\n");
}

// A drop file of that name that is no file (a directory; a FIFO, whose open would wait
// for a writer; a device or a link to one, which never ends a line): an opening error,
// even for root.
TEST_F(DropFileTest, DropFileThatIsNoRegularFileIsAnOpeningError) {
  const std::string drop = dir.Path("TRIBBS.SYS");
  // std::function rather than a plain function pointer, because the lambdas capture the path.
  const std::pair<const char *, std::function<void()>> kinds[] = {
      {"directory", [&] { std::filesystem::create_directory(drop); }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(drop.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", drop); }},
  };
  for (const auto &[what, make] : kinds) {
    SCOPED_TRACE(what);
    // The kind made before is still there under the same name and would make the next one fail.
    // For a link this removes the link, not the device; the first time round there is nothing to
    // remove, which is no error.
    std::filesystem::remove(drop);
    make();
    UseDir();
    ChildResult result = RunInChild(ReadTribbsSys);
    EXPECT_EQ(result.status, 1);
    // All three kinds give the opening error, not "not found" and not a read error, so the kind of
    // file must be known before any line is read.
    EXPECT_EQ(result.output, "\xFE ERROR opening file: " + DropDir(dir) + "TRIBBS.SYS!\a\a\n");
  }
}

TEST_F(DropFileTest, LineRules) {
  struct Case {
    const char *what;
    const char *file;
    void (*reader)();
    size_t line;  // 1-based line of the format's fixture replaced by text
    const char *text;
    // Fetches the one global the case is about, widened to 32 bits so that 16-bit fields and the
    // rate fit the same table.
    int32_t (*read)();
    int32_t want;
  };
  auto baud = [] { return TDBaudRate; };
  // The cast gives the lambda the exact return type of the function pointer in Case; without it a
  // 16-bit result would not convert.
  auto port = [] { return int32_t(TDSerialPort); };
  auto minutes = [] { return int32_t(TDMinutesLeft); };
  auto security = [] { return int32_t(TDSecurityLevel); };
  auto ansi = [] { return int32_t(TDAnsiColor); };
  // Past the 16-bit range, wrapping would look plausible: 65546 would read as level 10, 65581 as
  // 45 minutes, COM65537 as port 1. A CALLINFO code of 4294967296 cut to 32 bits would be code 0,
  // which means 2400; the rate must stay 0 instead. CHAIN.TXT divides before it limits: 65596
  // seconds are 1093 minutes, 9999999 are 166666 and so 32767, and -119 gives -1, not -2.
  const Case cases[] = {
      {"DOOR.SYS COM0: is local whatever line 2 says", "DOOR.SYS", ReadDoorSys, 1, "COM0:", baud, 0},
      {"a port without its colon", "DOOR.SYS", ReadDoorSys, 1, "COM4", port, 4},
      {"a port line too short for COM", "DOOR.SYS", ReadDoorSys, 1, "CO", port, 0},
      {"a flag matches exactly, case counts", "DOOR.SYS", ReadDoorSys, 20, "gr", ansi, 0},
      {"a flag with a trailing blank is no match", "DOOR.SYS", ReadDoorSys, 20, "GR ", ansi, 0},
      {"a matching flag", "DOOR.SYS", ReadDoorSys, 20, "GR", ansi, 1},
      {"leading blanks and a sign", "TRIBBS.SYS", ReadTribbsSys, 4, "  -12abc", security, -12},
      {"no leading digits read as 0", "TRIBBS.SYS", ReadTribbsSys, 4, "level 9", security, 0},
      {"a 16-bit value past its field is the field's largest", "TRIBBS.SYS", ReadTribbsSys, 4, "65546", security,
       32767},
      {"... or its smallest", "TRIBBS.SYS", ReadTribbsSys, 4, "-70000", security, -32768},
      {"minutes a host wrote as seconds", "DOOR.SYS", ReadDoorSys, 19, "40000", minutes, 32767},
      {"minutes past 16 bits", "DORINFO1.DEF", ReadDorinfo1Def, 12, "65581", minutes, 32767},
      {"a level past 16 bits", "SFDOORS.DAT", ReadSfdoorsDat, 11, "70000", security, 32767},
      {"a port number past 16 bits", "DOOR.SYS", ReadDoorSys, 1, "COM65537:", port, 32767},
      {"a rate past 32 bits", "TRIBBS.SYS", ReadTribbsSys, 13, "4294967296", baud, INT32_MAX},
      {"CALLINFO code past 32 bits leaves the rate alone", "CALLINFO.BBS", ReadCallinfoBbs, 2, "4294967296", baud, 0},
      {"32-bit rates", "TRIBBS.SYS", ReadTribbsSys, 13, "115200", baud, 115200},
      {"CALLINFO code 0", "CALLINFO.BBS", ReadCallinfoBbs, 2, "0", baud, 2400},
      {"CALLINFO code 1", "CALLINFO.BBS", ReadCallinfoBbs, 2, "1", baud, 300},
      {"CALLINFO code 2", "CALLINFO.BBS", ReadCallinfoBbs, 2, "2", baud, 1200},
      {"CALLINFO code 4", "CALLINFO.BBS", ReadCallinfoBbs, 2, "4", baud, 19200},
      {"CALLINFO code 5 is local", "CALLINFO.BBS", ReadCallinfoBbs, 2, "5", baud, 0},
      {"CALLINFO code 7 leaves the rate alone", "CALLINFO.BBS", ReadCallinfoBbs, 2, "7", baud, 0},
      {"CHAIN.TXT seconds to minutes, truncated", "CHAIN.TXT", ReadChainTxt, 16, "3599", minutes, 59},
      {"CHAIN.TXT seconds as a real with blanks", "CHAIN.TXT", ReadChainTxt, 16, "   2259.58", minutes, 37},
      {"CHAIN.TXT seconds past 16 bits are minutes all the same", "CHAIN.TXT", ReadChainTxt, 16, "65596", minutes,
       1093},
      {"CHAIN.TXT seconds past the minutes' field", "CHAIN.TXT", ReadChainTxt, 16, "9999999", minutes, 32767},
      {"CHAIN.TXT negative seconds truncate toward 0", "CHAIN.TXT", ReadChainTxt, 16, "-119", minutes, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorGlobals();
    // Finds the fixture by its file name and changes one line of a copy, so every other line stays
    // valid and only the line under test can move the result.
    for (const Format &format : kFormats) {
      if (strcmp(format.file, c.file) != 0) continue;
      std::vector<std::string> lines = format.lines;
      lines[c.line - 1] = c.text;
      dir.Write(c.file, JoinLines(lines));
    }
    UseDir();
    c.reader();
    EXPECT_EQ(c.read(), c.want);
  }
}

TEST_F(DropFileTest, OnlyIfLineLeavesTheFlagAloneWithoutAMatch) {
  std::vector<std::string> lines = kFormats[0].lines;
  lines[15] = "N";
  dir.Write("TRIBBS.SYS", JoinLines(lines));
  UseDir();
  // Set after the reset and before the read: a reader that stored 0 for a line that does not match
  // would show here, where starting from 0 it would not.
  TDErrorCorrecting = 1;
  ReadTribbsSys();
  EXPECT_EQ(TDErrorCorrecting, 1);
}

TEST_F(DropFileTest, LongValuesAreCutToTheirFieldAndLongLinesKeepLineNumbers) {
  std::vector<std::string> lines = kFormats[0].lines;
  lines[1] = std::string(100, 'N');  // the name: 80 characters kept
  // The rest of an overlong line has to be dropped up to its line end. If it were taken as the
  // next line, the level would come from a run of sevens and be 32767 instead of 210.
  lines[2] = std::string(400, '7');  // an ignored line longer than the line buffer
  dir.Write("TRIBBS.SYS", JoinLines(lines));
  UseDir();
  ReadTribbsSys();
  EXPECT_EQ(std::string(TDUserName), std::string(80, 'N'));
  EXPECT_EQ(TDSecurityLevel, 210);
  EXPECT_EQ(std::string(TDAlias), "Cfinch");
}

TEST_F(DropFileTest, DorinfoNameIsFirstAndLastNameCutToTheField) {
  // Index 2 is DORINFO1.DEF; the order of kFormats matters to the tests that pick a fixture by
  // number.
  std::vector<std::string> lines = kFormats[2].lines;
  lines[6] = std::string(78, 'F');
  lines[7] = "Last";
  dir.Write("DORINFO1.DEF", JoinLines(lines));
  UseDir();
  ReadDorinfo1Def();
  // 78 letters, the blank and one letter of "Last" make the 80 characters the field holds. The
  // alias is compared with the finished name, so it has to be cut the same way.
  EXPECT_EQ(std::string(TDUserName), std::string(78, 'F') + " L");
  EXPECT_EQ(std::string(TDAlias), std::string(TDUserName));
}

TEST_F(DropFileTest, CtrlZEndsTheText) {
  std::vector<std::string> lines = kFormats[0].lines;
  dir.Write("TRIBBS.SYS",
            JoinLines({lines.begin(), lines.begin() + 10}) + "\x1A" + JoinLines({lines.begin() + 10, lines.end()}));
  UseDir();
  ChildResult result = RunInChild(ReadTribbsSys);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Error reading file"), std::string::npos);
}

// The PCBOARD.SYS and USERS blocks, filled with a byte that no field would read as its
// own value, then the fields the door uses.
struct PcboardFiles {
  // 128 and 400 bytes are the least the reader accepts; one byte less is a read error, as tested
  // below.
  std::string pcboard = std::string(128, 'X');
  std::string users = std::string(400, 'X');
  PcboardFiles() {
    Put(pcboard, 11, "Y");
    // The fields have a fixed width and no terminator, so the blank fills the five bytes of the
    // speed.
    Put(pcboard, 18, "9600 ");
    // The length 11 is needed because the text holds a NUL, where a plain literal would end. With
    // 14 blanks it fills the 25 bytes from 84 up to the minutes at 109. The name expected is "JANE
    // DOE": the outer blanks and the NUL go, the inner blank stays.
    Put(pcboard, 84, std::string("  JANE\0 DOE", 11) + std::string(14, ' '));
    // Low byte first: 0x2C is 44 and 0x01 counts 256, together 300.
    pcboard[109] = 0x2C;  // 300 minutes, little-endian
    pcboard[110] = 0x01;
    pcboard[111] = static_cast<char>(0xFE);  // node -2 as a signed byte
    // The port is stored as the digit character, not as a binary 3.
    pcboard[125] = '3';
    Put(users, 25, "Hill Valley, CA" + std::string(9, ' '));
    Put(users, 61, " 555-0142    ");
    // The level is an unsigned byte: read as signed, 200 would be -56. The node above is the
    // opposite case, where 0xFE must give -2 and not 254.
    users[107] = static_cast<char>(200);
  }
  // Overwrites as many bytes as the text has, so the block keeps its size and later offsets stay
  // right. The text must end within the block, or the string would grow.
  static void Put(std::string &block, size_t offset, const std::string &text) {
    block.replace(offset, text.size(), text);
  }
};

TEST_F(DropFileTest, PcboardBlocksGiveTheirFields) {
  PcboardFiles files;
  dir.Write("PCBOARD.SYS", files.pcboard + std::string(16, 'Z'));  // a longer, newer form
  dir.Write("USERS", files.users);
  UseDir();
  // One call reads both files; the city, phone and level come from USERS, the other fields from
  // PCBOARD.SYS.
  ReadPcboardSys();
  ExpectCaller({"JANE DOE", "JANE DOE", "Hill Valley, CA", "555-0142", 200, 300, -2, 1, 0, 9600, 3});
}

TEST_F(DropFileTest, PcboardSpeedFieldWithoutDigitsIsLocal) {
  PcboardFiles files;
  // "Local" has the same five bytes as "9600 ", so no digit of the old speed is left behind.
  PcboardFiles::Put(files.pcboard, 18, "Local");
  PcboardFiles::Put(files.pcboard, 11, "N");
  dir.Write("PCBOARD.SYS", files.pcboard);
  dir.Write("USERS", files.users);
  UseDir();
  // A rate other than 0 beforehand proves that the reader sets 0 itself and does not merely leave
  // the reset value.
  TDBaudRate = 1200;
  ReadPcboardSys();
  EXPECT_EQ(TDBaudRate, 0);
  EXPECT_EQ(TDAnsiColor, 0);
}

TEST_F(DropFileTest, ShortOrMissingPcboardBlocks) {
  PcboardFiles files;
  struct Case {
    std::string pcboard, users;  // "-" for no such file
    // The % stands for the directory, which is only known once the case has made its own.
    std::string message;
  };
  const Case cases[] = {
      {files.pcboard.substr(0, 127), files.users, " Error reading file: %PCBOARD.SYS!\n\a\a"},
      {files.pcboard, files.users.substr(0, 399), " Error reading file: %USERS!\n\a\a"},
      {files.pcboard, "-", " ERROR: %USERS not found!\a\a\n"},
      {"-", files.users, " ERROR: %PCBOARD.SYS not found!\a\a\n"},
  };
  for (const Case &c : cases) {
    // A fresh directory for each case: in a shared one, a file written by an earlier case would
    // still be there when "-" asks for none.
    TempDir here;
    if (c.pcboard != "-") here.Write("PCBOARD.SYS", c.pcboard);
    if (c.users != "-") here.Write("USERS", c.users);
    snprintf(doorfilepath, sizeof doorfilepath, "%s", DropDir(here).c_str());
    std::string want = c.message;
    want.replace(want.find('%'), 1, DropDir(here));
    ChildResult result = RunInChild(ReadPcboardSys);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "\xFE" + want);
  }
}

TEST(TrimSpaces, LeadingAllTrailingWhileLongerThanOne) {
  // Only blanks are trimmed, not tabs: " \tz\t " keeps both tabs. A string of nothing but blanks
  // comes out empty.
  const std::pair<const char *, const char *> cases[] = {
      {"  a b  ", "a b"}, {"", ""}, {"     ", ""}, {"x ", "x"}, {"abc", "abc"}, {" \tz\t ", "\tz\t"},
  };
  for (auto [in, want] : cases) {
    // TrimSpaces works in place, so the literal is first copied to an array that may be written.
    char text[32];
    snprintf(text, sizeof text, "%s", in);
    TrimSpaces(text);
    EXPECT_STREQ(text, want) << '"' << in << '"';
  }
}

// Drop files written by other BBS programs, read from the shared folder beside the
// project's root when it is there; never copied into the project.
const std::filesystem::path kPeerDir =
    std::filesystem::path(FERNWICK_SOURCE_DIR).parent_path() / "shared" / "peer-dropfiles";

struct PeerFile {
  const char *path;  // under kPeerDir
  // May differ from the name in the folder: a lower-case dorinfo1.def is copied under the
  // upper-case name before it is read.
  const char *name;  // the name the reader opens
  void (*reader)();
  // 99 is the status RunInChild reports when the function returns instead of ending the process,
  // so it cannot be mistaken for the readers' exit with 1.
  int status;  // 99: read; 1: the start-up ends
  Caller want;
};

// The 31-line DOOR.SYS must fail, since the reader needs 36 lines. One DORINFO1.DEF name keeps the
// blank at its end, so text lines are not trimmed as the PCBOARD.SYS fields are.
const PeerFile kPeerFiles[] = {
    {"DOOR.SYS/01-mystic/DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     99,
     {"Dexter Cellfish", "dexter", "Hokksund", "", 255, 999, 1, 1, 0, 38400, 1}},
    {"DOOR.SYS/02-bbs-1994/DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     99,
     {"CORPORAL CLEGG", "Corporal Clegg", "Media, PA", "215 566-4648", 255, 32756, 2, 1, 0, 0, 0}},
    {"DOOR.SYS/03-31-line-1995/DOOR.SYS", "DOOR.SYS", ReadDoorSys, 1, {}},
    {"DORINFO1.DEF/01-sonic-bbs-1993/dorinfo1.def",
     "DORINFO1.DEF",
     ReadDorinfo1Def,
     99,
     {"anubis ", "anubis ", "", "", 0, 19, 1, 1, 0, 2400, 2}},
    {"DORINFO1.DEF/02-ddplus-sample/DORINFO1.DEF",
     "DORINFO1.DEF",
     ReadDorinfo1Def,
     99,
     {"Jason Kessler", "Jason Kessler", "Port Orchard, WA", "", 10, 60, 1, 1, 0, 38400, 2}},
    {"DORINFO1.DEF/03-opendoors-sample/DORINFO1.DEF",
     "DORINFO1.DEF",
     ReadDorinfo1Def,
     99,
     {"TEST USER", "TEST USER", "UNKNOWN LOCATION", "", 10, 60, 1, 1, 0, 0, 0}},
    {"CHAIN.TXT/01-wwiv-4x-1991/CHAIN.TXT",
     "CHAIN.TXT",
     ReadChainTxt,
     99,
     {"MARK S. ATKINSON", "ANTONIN ARTAUD", "", "", 90, 37, 1, 1, 0, 2400, 1}},
};

TEST_F(DropFileTest, FilesOtherBbsProgramsWrote) {
  if (!std::filesystem::is_directory(kPeerDir)) GTEST_SKIP() << "no peer drop files here";
  for (const PeerFile &peer : kPeerFiles) {
    SCOPED_TRACE(peer.path);
    std::filesystem::path source = kPeerDir / peer.path;
    // A single absent file is passed over, so a partly filled folder still tests what it holds.
    if (!std::filesystem::exists(source)) continue;
    TempDir here;
    std::filesystem::copy_file(source, here.Path(peer.name));
    ResetDoorGlobals();
    snprintf(doorfilepath, sizeof doorfilepath, "%s", DropDir(here).c_str());
    // The reader may end the process, so it runs in a child. Globals set there never reach the
    // parent, so the child prints them and the test compares the text.
    ChildResult result = RunInChild([&] {
      peer.reader();
      Caller got = Globals();
      printf("%s|%s|%s|%s|%d|%d|%d|%d|%d|%d|%d", got.name.c_str(), got.alias.c_str(), got.city.c_str(),
             got.phone.c_str(), got.security, got.minutes, got.node, got.ansi, got.error_correcting, got.baud,
             got.port);
    });
    // Stops the test on a wrong status and shows the output, which then holds the reader's error
    // message.
    ASSERT_EQ(result.status, peer.status) << result.output;
    // For a failed read the expected fields are empty and mean nothing; the error message is
    // checked instead.
    if (peer.status != 99) {
      EXPECT_EQ(result.output, "\xFE Error reading file: " + DropDir(here) + peer.name + "!\n\a\a");
      continue;
    }
    const Caller &w = peer.want;
    char want[512];
    // The format and the order must match the child's printf exactly, since only the two texts are
    // compared.
    snprintf(want, sizeof want, "%s|%s|%s|%s|%d|%d|%d|%d|%d|%d|%d", w.name.c_str(), w.alias.c_str(), w.city.c_str(),
             w.phone.c_str(), w.security, w.minutes, w.node, w.ansi, w.error_correcting, w.baud, w.port);
    EXPECT_EQ(result.output, want);
  }
}

}  // namespace
