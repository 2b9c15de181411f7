// Reading the configuration file: the settings with their defaults and conversions,
// where the settings end, the problems each reported with its own key, and files with
// CR LF, overlong lines and binary bytes.
#include <gtest/gtest.h>

#include <fstream>

#include "app/config.h"
#include "app/state.h"
#include "bbsdata/datafile.h"
#include "door/ui.h"
#include "tests/unit/app/app_fixture.h"

namespace {
class Config : public AppTest {
 protected:
  // Reads a configuration of the six fixed lines and then extra; returns the keys the
  // problems consumed (one per problem).
  int Read(const std::string &extra, const std::string &head = "TRIBBS\n/bbs/drop\nThe BBS\nSysop\n0\nline6\n") {
    std::string path = (dir + "fernwick.cfg");
    std::ofstream(path, std::ios::binary) << head << extra;
    ScreenState = ScreenSearchMenu;
    console.Type({' ', ' ', ' ', ' '});
    int before = console.keys_read;
    ReadConfiguration(path.c_str());
    return console.keys_read - before;
  }
  // Shown while the problem waited for its key (the rows are put back after it).
  bool ScreenShows(const std::string &text) { return PresentedWith(text) != nullptr; }
};
}  // namespace

TEST_F(Config, SixLinesAloneKeepEveryDefault) {
  EXPECT_EQ(Read(""), 0);
  EXPECT_EQ(ScreenState, ScreenSearchMenu);
  EXPECT_STREQ(TBNode1sMainDirectory, "");
  EXPECT_EQ(ValidationConfig.conference, 0);
  EXPECT_STREQ(ValidationConfig.message_file, "");
  EXPECT_EQ(ValidationConfig.level, -1);
  EXPECT_EQ(ValidationConfig.up_files, 0);
  EXPECT_EQ(ValidationConfig.up_kbytes, 0);
  EXPECT_EQ(ValidationConfig.time, -1);
  EXPECT_FALSE(ValidationConfig.zap);
  EXPECT_FALSE(HidePasswords);
}

TEST_F(Config, SettingsAreReadWithTheirConversions) {
  EXPECT_EQ(Read("NODE1=/srv/bbs/  \t\r\nCONF=5\nMESS=/srv/welcome.txt\nLEVEL=70000\n"
                 "UPFILES=-3\nUPKB=4000000000\nTIME=abc\nZAP=yes\nCOM1=/dev/pts/3\nLEVEL=20\nHIDEPASSWORDS=Y\n"),
            0);
  EXPECT_EQ(ScreenState, ScreenSearchMenu);
  EXPECT_STREQ(TBNode1sMainDirectory, "/srv/bbs/");
  EXPECT_EQ(ValidationConfig.conference, 5);
  EXPECT_STREQ(ValidationConfig.message_file, "/srv/welcome.txt");
  EXPECT_EQ(ValidationConfig.level, 20);  // the last one wins
  EXPECT_EQ(ValidationConfig.up_files, -3);
  EXPECT_EQ(ValidationConfig.up_kbytes, static_cast<int32_t>(4000000000u));
  EXPECT_EQ(ValidationConfig.time, 0);
  EXPECT_TRUE(ValidationConfig.zap);
  EXPECT_TRUE(HidePasswords);
  Read("LEVEL=70000\n");
  EXPECT_EQ(ValidationConfig.level, 4464);
  EXPECT_FALSE(HidePasswords) << "a file without the setting shows passwords again";
}

TEST_F(Config, ZapTruthValues) {
  struct Case {
    const char *value;
    bool on;
  } cases[] = {{"yes", true}, {"t", true},  {"True", true}, {"1", true},      {"-1", true},
               {"no", false}, {"0", false}, {"", false},    {"65536", false}, {" Y", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    Read(std::string("ZAP=") + c.value + "\n");
    EXPECT_EQ(ValidationConfig.zap, c.on);
  }
}

TEST_F(Config, KeysMustStartTheLineInTheirCase) {
  Read(" NODE1=/a\nnode1=/b\nXNODE1=/c\nTIME=5\n");
  EXPECT_STREQ(TBNode1sMainDirectory, "");
  EXPECT_EQ(ValidationConfig.time, 5);
}

TEST_F(Config, AnEmptyLineEndsTheSettings) {
  for (const char *blank : {"\n", " \t \n", "\r\n"}) {
    SCOPED_TRACE(blank);
    Read(std::string("TIME=5\n") + blank + "LEVEL=9\n");
    EXPECT_EQ(ValidationConfig.time, 5);
    EXPECT_EQ(ValidationConfig.level, -1);
  }
}

TEST_F(Config, CrLfFilesReadLikeLfFiles) {
  EXPECT_EQ(Read("NODE1=/srv/bbs\r\nTIME=7\r\n", "tribbs\r\n/d\r\nB\r\nS\r\n0\r\n6\r\n"), 0);
  EXPECT_STREQ(TBNode1sMainDirectory, "/srv/bbs");
  EXPECT_EQ(ValidationConfig.time, 7);
}

TEST_F(Config, OverlongLinesSplitAtTheirBuffers) {
  // Line 2 of 100 characters: its last 21 become line 3, and every line after moves
  // down by one, so "line6" is read as a settings line and TIME still counts.
  std::string head = "TRIBBS\n" + std::string(100, 'p') + "\nB\nS\n0\nline6\n";
  EXPECT_EQ(Read("TIME=3\n", head), 0);
  EXPECT_EQ(ValidationConfig.time, 3);
  // A settings line of 127 characters and more: the rest is a line of its own.
  Read(std::string(127, 'x') + "TIME=8\n");
  EXPECT_EQ(ValidationConfig.time, 8);
  std::string node = std::string(90, 'n');
  Read("NODE1=" + node + "\n");
  EXPECT_EQ(std::string(TBNode1sMainDirectory), node.substr(0, 80));
}

TEST_F(Config, BinaryBytesDoNotUpsetTheReading) {
  std::string garbage("\x01\xff\x00\x7f\xfe=TIME=4\n", 13);
  EXPECT_EQ(Read(garbage + "TIME=6\n"), 0);
  EXPECT_EQ(ValidationConfig.time, 6);
}

TEST_F(Config, ProblemsAreReportedEachWithItsKey) {
  struct Case {
    const char *what;
    std::string head, extra;
    int keys;
    const char *message;
  } cases[] = {
      {"not TRIBBS", "GAP\n/d\nB\nS\n0\n6\n", "", 1, "This program only works with TRIBBS systems and door files!"},
      {"five lines", "TRIBBS\n/d\nB\nS\n0\n", "", 1, "Missing something, was expecting "},
      {"CONF alone", "TRIBBS\n/d\nB\nS\n0\n6\n", "CONF=5\n", 1,
       "You must supply both or niether of the MESS and CONF options"},
      {"MESS alone", "TRIBBS\n/d\nB\nS\n0\n6\n", "MESS=/w.txt\n", 1,
       "You must supply both or niether of the MESS and CONF options"},
      {"two problems", "RBBS\n/d\nB\nS\n0\n", "", 2, "Missing something, was expecting "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    UIFill(1, 1, 25, 80, ' ', 0x07);
    EXPECT_EQ(Read(c.extra, c.head), c.keys);
    EXPECT_EQ(ScreenState, ScreenQuit);
    EXPECT_TRUE(ScreenShows(c.message)) << Screen().Text();
    EXPECT_TRUE(ScreenShows("Problems with the configuration of this door, notify sysop!"));
    EXPECT_EQ(ValidationConfig.conference, 0);
    EXPECT_STREQ(ValidationConfig.message_file, "");
  }
}

TEST_F(Config, AMissingFileIsReported) {
  ScreenState = ScreenSearchMenu;
  console.Type({' '});
  std::string path = (dir + "nowhere.cfg");
  ReadConfiguration(path.c_str());
  EXPECT_EQ(ScreenState, ScreenQuit);
  EXPECT_TRUE(PresentedWith("Can't find my configuration file (") != nullptr);
}

// Leading blanks stay, and a string of nothing but blanks becomes empty.
TEST(TrimLineEnd, RemovesLineEndsBlanksAndTabsOnlyAtTheEnd) {
  char text[] = "  value \t\r\n \r";
  EXPECT_STREQ(TrimLineEnd(text), "  value");
  char empty[] = " \t\n";
  EXPECT_STREQ(TrimLineEnd(empty), "");
}

// The problem reaches the caller as the sysop sees it: the message on row 22, the notice
// in red on white on row 23, and after the key both rows as they were.
TEST_F(Config, TheProblemAndTheNoticeReachTheCaller) {
  StartCaller();
  UIFill(1, 1, 25, 80, ' ', 0x07);
  UIOutStr(22, 1, "row 22 before");
  UIOutStr(23, 1, "row 23 before");
  std::string row22 = Row(22), row23 = Row(23);
  EXPECT_EQ(Read("CONF=5\n"), 1);
  const Frame *shown = PresentedWith("Problems with the configuration of this door, notify sysop!");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->RowText(22, 1, 60), "You must supply both or niether of the MESS and CONF options");
  EXPECT_EQ(shown->RowText(23, 1, 59), "Problems with the configuration of this door, notify sysop!");
  EXPECT_EQ(shown->Attribute(23, 1), 0xF4);
  std::string sent = CallerText();
  EXPECT_NE(sent.find("You must supply both or niether of the MESS and CONF options"), std::string::npos);
  EXPECT_NE(sent.find("Problems with the configuration of this door, notify sysop!"), std::string::npos);
  EXPECT_EQ(Row(22), row22);
  EXPECT_EQ(Row(23), row23);
  EXPECT_NE(sent.rfind("row 23 before"), std::string::npos) << "the caller's rows painted back";
}
