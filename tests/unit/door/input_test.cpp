// TDGetch and the keys on it, over the scripted console, the recorded line and the fake
// clock: a key waiting on entry, the sysop keys, the idle and time limits (the program's
// end is watched in a death test, whose exit routine reports the screen and the time
// waited), the midnight rule, the local keyboard winning, TDGets, TDKeyPressed, and the
// status line in both layouts cell by cell.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/keys.h"
#include "platform/stdout.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"

namespace {

FakeClock *current_clock = nullptr;

// The exit routine of the death tests: what the sysop's screen showed and how long the
// door waited, for the test's pattern.
void ReportEnd() {
  std::string screen = LocalScreen().Text();
  for (char &c : screen)
    if (c == '\n') c = '|';
  fprintf(stderr, "screen[%s] waited %lld\n", screen.c_str(),
          static_cast<long long>(current_clock ? current_clock->waited_ms : -1));
}

// A door that should have ended but waits on: ends the death test's child instead of
// letting it wait for ever.
void StopAfterAnHour(FakeClock &clock) {
  if (clock.waited_ms > 3600 * 1000) {
    fprintf(stderr, "still waiting after an hour\n");
    _exit(3);
  }
}

struct Input : ::testing::Test {
  FakeClock clock{{2026, 12, 22, 12, 0, 0}};
  FakeConsole console;
  FakeLine line;
  void SetUp() override {
    current_clock = &clock;
    clock.on_wait = StopAfterAnHour;
    UIInitialize();
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    UIFore = 7;
    UIBack = 0;
    ResetDoorGlobals();
    TDSecurityLevel = 10;
    strcpy(TDUserName, "John Doe");
    strcpy(TDDoorName, "Fernwick-11.0");
    timeonh = 12;
    timeonm = 0;
    timeons = 0;
    StatusLineShown = 1;
    StatusLineHelp = 0;
    ChatRunning = 0;
  }
  void TearDown() override {
    TDCommClose();
    ResetDoorGlobals();
    SetStdOutSink(nullptr);
    current_clock = nullptr;
  }
  // A caller at 2400 bit/s on COM1, over the recorded line.
  void Remote() {
    TDBaudRate = 2400;
    TDSerialPort = 1;
    SetCommDevice(1, "/dev/ttyS0");
    TDDetectFOSSIL();
    TDCommOpen(1);
    ASSERT_EQ(CallerPortOpen, 1);
  }
};

TEST_F(Input, KeyWaitingOnEntryIsReturnedEvenWithTheTimeUsedUp) {
  TDMinutesLeft = 0;
  console.Type({'a'});
  EXPECT_EQ(TDGetch(), 'a');
  EXPECT_EQ(clock.waited_ms, 0);
}

TEST_F(Input, SysopKeysAreActedOnAndOtherKeysReturned) {
  struct {
    const char *name;
    std::vector<int> keys;
    int returned;
    int minutes_left;
    int help_after;
  } cases[] = {
      {"character", {'a'}, 'a', 60, 0},
      {"Up arrow", {kKeyUp}, 328, 60, 0},
      {"F1 is no sysop key", {kKeyF1}, kKeyF1, 60, 0},
      {"F6 takes five minutes", {kKeyF6, 'x'}, 'x', 55, 0},
      {"F7 gives five minutes", {kKeyF7, kKeyF7, 'x'}, 'x', 70, 0},
      {"Home toggles the help", {kKeyHome, 'x'}, 'x', 60, 1},
      {"Home twice", {kKeyHome, kKeyHome, 'x'}, 'x', 60, 0},
      {"F10 chats until the sysop's Esc", {kKeyF10, 'x', 27, 'y'}, 'y', 60, 0},
  };
  for (const auto &c : cases) {
    TDMinutesLeft = 60;
    StatusLineHelp = 0;
    console.keys.clear();
    for (int key : c.keys) console.Type({key});
    EXPECT_EQ(TDGetch(), c.returned) << c.name;
    EXPECT_EQ(TDMinutesLeft, c.minutes_left) << c.name;
    EXPECT_EQ(StatusLineHelp, c.help_after) << c.name;
  }
  // The status line follows the changes at once.
  console.Type({kKeyF7, 'x'});
  TDGetch();
  EXPECT_EQ(LocalScreen().RowText(25, 66, 79), "Time Left:  65");
}

// Three minutes after the last key to the poll (50 ms), then the message's second.
// F7 and F6 stop at the ends of the 16-bit field instead of wrapping round, and the status
// line shows the value whole however wide it is.
TEST_F(Input, GivingAndTakingTimeStopAtTheFieldsEnds) {
  struct {
    int16_t before;
    int key;
    int16_t after;
    const char *shown;  // row 25 from column 63
  } cases[] = {
      {32763, kKeyF7, 32767, "  Time Left: 32767"}, {32767, kKeyF7, 32767, "  Time Left: 32767"},
      {32760, kKeyF7, 32765, "  Time Left: 32765"}, {-32766, kKeyF6, -32768, " Time Left: -32768"},
      {60, kKeyF7, 65, "   Time Left:  65 "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before);
    TDMinutesLeft = c.before;
    console.Type({c.key, 'x'});
    EXPECT_EQ(TDGetch(), 'x');
    EXPECT_EQ(TDMinutesLeft, c.after);
    EXPECT_EQ(LocalScreen().RowText(25, 63, 80).substr(0, strlen(c.shown)), c.shown);
  }
  TDMinutesLeft = -32768;
  clock.SetTimeOfDay(12, 10, 0);  // ten minutes on: no wrap to a positive time left
  EXPECT_LT(TDTimeLeft(), 1);
}

TEST_F(Input, ThreeIdleMinutesEndTheDoorEvenAcrossMidnight) {
  for (int start_hour : {12, 23}) {
    EXPECT_EXIT(
        {
          clock.SetTimeOfDay(start_hour, start_hour == 23 ? 58 : 0, 30);
          timeonh = static_cast<int16_t>(start_hour);
          timeonm = start_hour == 23 ? 58 : 0;
          timeons = 30;
          atexit(ReportEnd);
          TDGetch();
        },
        ::testing::ExitedWithCode(0), "Keyboard input time has expired!.* waited 1810[0-9][0-9]\n")
        << start_hour;
  }
}

// Waiting at a prompt, the door sleeps until the next thing it must do: locally the
// status line's minute (and the key, which ends the wait it comes in); with a caller on,
// also the carrier's look twice a second. The status line still turns each minute.
TEST_F(Input, AnIdleWaitSleepsUntilTheNextThingToDo) {
  static int waits;
  clock.on_wait = [](FakeClock &) { ++waits; };
  struct Case {
    bool remote;
    int most_waits;     // for 150 s
    const char *shown;  // the status line's time on, as of its last minute
  } cases[] = {{false, 5, "Time On  :   2"}, {true, 2 * 150 + 5, "Time On  :   4"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.remote ? "caller on COM1" : "local");
    if (c.remote) Remote();
    waits = 0;
    int64_t start = clock.Milliseconds();
    console.TypeAt(start + 150000, 'k');
    EXPECT_EQ(TDGetch(), 'k');
    EXPECT_EQ(clock.Milliseconds() - start, 150000);
    EXPECT_LE(waits, c.most_waits);
    EXPECT_GE(waits, c.remote ? 2 * 150 : 3);
    EXPECT_NE(LocalScreen().RowText(24, 1, 80).find(c.shown), std::string::npos) << LocalScreen().RowText(24, 1, 80);
  }
}

TEST_F(Input, AKeyInBetweenStartsTheIdleCountAgain) {
  EXPECT_EXIT(
      {
        console.TypeAt(150000, kKeyF7);
        atexit(ReportEnd);
        TDGetch();
      },
      ::testing::ExitedWithCode(0), "Keyboard input time has expired!.* waited 3310[0-9][0-9]\n");
}

TEST_F(Input, F6UntilTheTimeIsUpEndsAtTheNextPass) {
  TDMinutesLeft = 10;
  EXPECT_EXIT(
      {
        console.Type({kKeyF6, kKeyF6});
        atexit(ReportEnd);
        TDGetch();
      },
      ::testing::ExitedWithCode(0), "Sorry, your time has expired!.*Time Left:   0.* waited 1000\n");
}

TEST_F(Input, TimeOnFollowsTheMidnightRule) {
  struct {
    int start[3];
    int now[3];
    int time_on;
  } cases[] = {
      {{23, 59, 30}, {0, 0, 40}, 1},
      {{12, 0, 0}, {12, 0, 59}, 0},
      {{12, 0, 0}, {13, 30, 0}, 90},
      {{0, 0, 0}, {23, 59, 59}, 1439},
  };
  for (const auto &c : cases) {
    timeonh = static_cast<int16_t>(c.start[0]);
    timeonm = static_cast<int16_t>(c.start[1]);
    timeons = static_cast<int16_t>(c.start[2]);
    clock.SetTimeOfDay(c.now[0], c.now[1], c.now[2]);
    EXPECT_EQ(TDTimeOn(), c.time_on) << c.start[0] << ":" << c.start[1];
    EXPECT_EQ(TDTimeLeft(), 60 - c.time_on);
  }
}

TEST_F(Input, CarrierLostEndsAtOnceWithoutAMessage) {
  Remote();
  line.carrier = false;
  EXPECT_EXIT(
      {
        atexit(ReportEnd);
        TDGetch();
      },
      ::testing::ExitedWithCode(0), "screen\\[ +\\|.* waited 0\n");
}

// A caller who holds the door's output back (an XOFF with no XON, a socket that takes
// nothing) while the door sends a screen: the limits still end the door, inside the send.
TEST_F(Input, TheLimitsEndTheDoorWhileTheCallerHoldsItsOutput) {
  struct {
    const char *name;
    int16_t minutes_left;
    int64_t carrier_lost_at;
    const char *end;
  } cases[] = {
      {"the time limit", 1, -1, "Sorry, your time has expired!.* waited 6[0-9][0-9][0-9][0-9]\n"},
      {"held for the inactivity limit", 60, -1, "screen\\[ +\\|.* waited 1800[0-9][0-9]\n"},
      {"the carrier lost", 60, 5000, "screen\\[ +\\|.* waited 50[0-9][0-9]\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          Remote();
          line.output_held = true;
          line.carrier_lost_at = c.carrier_lost_at;
          TDMinutesLeft = c.minutes_left;
          atexit(ReportEnd);
          TDCommPuts(std::string(5000, 'x').c_str());
          TDGetch();
        },
        ::testing::ExitedWithCode(0), c.end);
  }
}

TEST_F(Input, TheLocalKeyboardWinsAndCallerBytesComeUnchanged) {
  Remote();
  line.Deliver("c\xff");
  console.Type({'L'});
  EXPECT_EQ(TDKeyPressed(), 1);
  EXPECT_EQ(TDGetch(), 'L');
  EXPECT_EQ(TDGetch(), 'c');
  EXPECT_EQ(TDGetch(), 0xFF);
  EXPECT_EQ(TDKeyPressed(), 0);
}

TEST_F(Input, KeyPressedConsumesNothingAndIgnoresTheLineInLocalMode) {
  Remote();
  line.Deliver("c");
  TDBaudRate = 0;
  EXPECT_EQ(TDKeyPressed(), 0);
  TDBaudRate = 2400;
  EXPECT_EQ(TDKeyPressed(), 1);
  EXPECT_EQ(TDKeyPressed(), 1);
  console.Type({'x'});
  EXPECT_EQ(TDKeyPressed(), 1);
  EXPECT_EQ(console.keys_read, 0);
}

TEST_F(Input, GetsKeepsToItsSizeAndErasesOnlyWhatItHolds) {
  struct {
    const char *name;
    std::vector<int> keys;
    int16_t size;
    std::string line;
    std::string sent;
  } cases[] = {
      {"size 5 takes four", {'a', 'b', 'c', 'd', 'e', 'f', 13}, 5, "abcd", "abcd\n\r"},
      {"backspace on an empty line sends nothing", {8, 'a', 'b', 8, 8, 8, 'c', 13}, 10, "c", "ab\b \b\b \bc\n\r"},
      {"room again after an erase", {'a', 'b', 'c', 'd', 'e', 8, 'e', 13}, 5, "abce", "abcd\b \be\n\r"},
      {"127 erases like 8", {'a', 'b', 127, 13}, 10, "a", "ab\b \b\n\r"},
      {"controls and keys without a character are passed over",
       {1, 27, 9, kKeyUp, 'x', 0xE9, 13},
       10,
       "x\xe9",
       "x\xe9\n\r"},
      {"size 1 holds nothing", {'a', 13}, 1, "", "\n\r"},
  };
  Remote();
  for (const auto &c : cases) {
    line.Sent().clear();
    console.keys.clear();
    for (int key : c.keys) console.Type({key});
    char buffer[16];
    memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(TDGets(buffer, c.size), buffer) << c.name;
    EXPECT_EQ(std::string(buffer), c.line) << c.name;
    EXPECT_EQ(buffer[c.size], 'Z') << c.name << ": written past the buffer";
    EXPECT_EQ(line.Sent(), c.sent) << c.name;
  }
}

// A caller's terminal: Enter as CR LF or CR NUL, Backspace as DEL, cursor and function
// keys as ESC sequences (which must neither type their letters nor act as the sysop's
// keys: the caller's F9 ends nothing).
TEST_F(Input, ACallersLineEndsEraseKeysAndSequences) {
  struct {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF and CR NUL are one Enter", std::string("ab\r\ncd\r") + '\0' + "ef\r", {"ab", "cd", "ef"}},
      {"only the byte right after the CR goes", "a\r\n\nb\r\r\n", {"a", "b", ""}},
      {"DEL erases", "jess\x7f\x7fim\r", {"jeim"}},
      {"CSI, SS3 and modifier forms whole", "\x1b[AH\x1bOD\x1b[1;5Ck\x1b[20~\x1b[2~\r", {"Hk"}},
      {"an unknown sequence whole", "\x1b[?25h\x1b[200~x\r", {"x"}},
      {"ESC before ESC is lone", "\x1b\x1b[By\r", {"y"}},
  };
  Remote();
  for (const auto &c : cases) {
    line.Deliver(c.bytes);
    for (const std::string &expected : c.lines) {
      char buffer[16];
      EXPECT_EQ(std::string(TDGets(buffer, sizeof buffer)), expected) << c.name;
    }
    EXPECT_EQ(TDKeyPressed(), 0) << c.name << ": bytes left over";
  }
}

FakeLine *late_line = nullptr;

// A lone ESC is known by the wait for a next byte that does not come: the caller's
// next key, sent after it, is typed.
TEST_F(Input, ACallersLoneEscIsPassedOverAfterAShortWait) {
  Remote();
  late_line = &line;
  clock.on_wait = [](FakeClock &waiting) {
    if (waiting.waited_ms >= 1000 && late_line->incoming.empty()) late_line->Deliver("c\r");
    StopAfterAnHour(waiting);
  };
  line.Deliver("ab\x1b");
  char buffer[16];
  EXPECT_STREQ(TDGets(buffer, sizeof buffer), "abc");
  EXPECT_EQ(line.Sent(), "abc\n\r");
  late_line = nullptr;
}

// Rows 24 and 25 as they must read: texts placed at their columns on 80 spaces.
std::string Row(std::initializer_list<std::pair<int, std::string>> texts) {
  std::string row(80, ' ');
  for (const auto &[column, text] : texts) row.replace(column - 1, text.size(), text);
  return row;
}

TEST_F(Input, StatusLineLayoutsCellByCell) {
  clock.SetTimeOfDay(12, 7, 5);  // seven minutes on
  struct {
    const char *name;
    int32_t rate;
    int16_t fossil;
    int16_t help;
    std::string row24, row25;
  } cases[] = {
      {"local", 0, 0, 0, Row({{2, "John Doe"}, {34, "Fernwick-11.0"}, {66, "Time On  :   7"}}),
       Row({{2, "Security Level: 10"}, {33, "[HOME] For Help"}, {52, "(LOCAL)"}, {66, "Time Left:  53"}})},
      {"FOSSIL at 2400", 2400, 1, 0, Row({{2, "John Doe"}, {34, "Fernwick-11.0"}, {66, "Time On  :   7"}}),
       Row({{2, "Security Level: 10"}, {33, "[HOME] For Help"}, {52, "(2400F)"}, {66, "Time Left:  53"}})},
      {"2400 without FOSSIL", 2400, 0, 0, Row({{2, "John Doe"}, {34, "Fernwick-11.0"}, {66, "Time On  :   7"}}),
       Row({{2, "Security Level: 10"}, {33, "[HOME] For Help"}, {52, "(2400)"}, {66, "Time Left:  53"}})},
      {"help", 0, 0, 1, Row({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}),
       Row({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}})},
  };
  for (const auto &c : cases) {
    TDBaudRate = c.rate;
    TDFOSSIL = c.fossil;
    StatusLineHelp = c.help;
    UIFill(24, 1, 25, 80, 'X', 0x1F);
    UICursorMove(7, 9);
    UICursorOff();
    DrawStatusLine();
    const Frame &screen = LocalScreen();
    EXPECT_EQ(screen.RowText(24), c.row24) << c.name;
    EXPECT_EQ(screen.RowText(25), c.row25) << c.name;
    for (int row = 24; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(screen.Attribute(row, column), 0x70) << c.name << " " << row << "," << column;
    EXPECT_EQ(UICursorRow(), 7);
    EXPECT_EQ(UICursorColumn(), 9);
    EXPECT_EQ(UIIsCursorOn(), 1) << c.name;
  }
  TDBaudRate = 0;
}

TEST_F(Input, StatusLineOffLeavesRowsAndCursorAlone) {
  StatusLineShown = 0;
  UIFill(24, 1, 25, 80, 'X', 0x1F);
  UICursorOff();
  console.Type({kKeyHome, 'a'});
  EXPECT_EQ(TDGetch(), 'a');
  EXPECT_EQ(LocalScreen().RowText(24), std::string(80, 'X'));
  EXPECT_EQ(LocalScreen().Attribute(25, 80), 0x1F);
  EXPECT_EQ(UIIsCursorOn(), 0);
}

TEST_F(Input, LongNamesStayOnTheScreen) {
  memset(TDDoorName, 'D', kDoorStringSize - 1);
  TDDoorName[kDoorStringSize - 1] = '\0';
  memset(TDUserName, 'U', kDoorStringSize - 1);
  TDUserName[kDoorStringSize - 1] = '\0';
  Frame before = LocalScreen();
  DrawStatusLine();
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(LocalScreen().RowText(row), before.RowText(row)) << row;
}

// The caller's name comes from the drop file: its control bytes show as '?', the PC
// character set's own bytes as they are.
TEST_F(Input, TheCallersNameShowsWithoutControlBytes) {
  strcpy(TDUserName, "Ren\x82 \x1b[2J\x07X");
  DrawStatusLine();
  EXPECT_EQ(LocalScreen().RowText(24, 2, 13), "Ren\x82 ?[2J?X ");
}

}  // namespace
