// Sysop chat on the fake platform: a scripted sysop keyboard and a recorded caller's line
// whose bytes arrive at set moments of the fake clock. The caller's screen is the bytes
// sent replayed into a fresh screen model, so both screens are checked.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door/chat.h"
#include "door/hostcaller.h"
#include "door/multitask.h"
#include "tests/unit/door/remote_caller.h"

namespace {

constexpr int Esc = 27;
constexpr int F10 = 256 + 0x44;

// Caller bytes due at moments of the fake clock, handed to the line as the time comes.
struct DueByte {
  int64_t at_ms;
  char byte;
};
std::vector<DueByte> caller_script;
FakeLine *script_line = nullptr;

void DeliverDue(FakeClock &clock) {
  while (!caller_script.empty() && caller_script.front().at_ms <= clock.Milliseconds()) {
    script_line->Deliver(std::string(1, caller_script.front().byte));
    caller_script.erase(caller_script.begin());
  }
}

constexpr int64_t kKeyGapMs = 2 * kTimesliceMs;

struct ChatTest : RemoteCaller {
  int64_t script_ms = 0;  // when the next scripted key is due

  void SetUp() override {
    RemoteCaller::SetUp();
    caller_script.clear();
    script_line = &line;
    clock.on_wait = DeliverDue;
    script_ms = clock.Milliseconds();
  }
  void TearDown() override {
    RemoteCaller::TearDown();
    script_line = nullptr;
  }

  // Keys of each side in turn, two idle passes apart, so the loop sees them one at a time and in
  // this order.
  void SysopKeys(const std::vector<int> &keys) {
    for (int key : keys) console.TypeAt(script_ms += kKeyGapMs, key);
  }
  void Sysop(const std::string &text) {
    for (unsigned char c : text) console.TypeAt(script_ms += kKeyGapMs, c);
  }
  void Caller(const std::string &text) {
    for (char c : text) caller_script.push_back({script_ms += kKeyGapMs, c});
  }
};

// Rows 1-23, except row 23's last two cells: the repaint stops short of them so that it
// never scrolls the window.
void ExpectSameCells(const Frame &after, const Frame &before) {
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= (row == 23 ? 78 : 80); ++column) {
      ASSERT_EQ(after.Character(row, column), before.Character(row, column)) << "row " << row << " column " << column;
      ASSERT_EQ(after.Attribute(row, column), before.Attribute(row, column)) << "row " << row << " column " << column;
    }
  }
}

void ExpectSameWindow(const Frame &after, const Frame &before) {
  ExpectSameCells(after, before);
  EXPECT_EQ(after.cursor_row, before.cursor_row);
  EXPECT_EQ(after.cursor_column, before.cursor_column);
}

std::string Lines(const char *prefix, int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += prefix + std::to_string(i) + "\r";
  return text;
}

TEST_F(ChatTest, SplitScreenLayout) {
  SysopKeys({Esc});
  ChatMode();
  // The layout itself went to the caller; replay everything up to the sysop's first
  // colour change after the divider.
  std::string divider_end = "]\033[1;1H\033[0;1;37;40m";
  size_t end = line.Sent().find(divider_end);
  ASSERT_NE(end, std::string::npos);
  line.Sent().resize(end + divider_end.size());
  Frame caller = CallerScreen();
  EXPECT_EQ(caller.RowText(11), std::string(32, '\xcd') + "[ Chat Mode ]" + std::string(35, '\xcd'));
  EXPECT_EQ(caller.Attribute(11, 1), 14);
  EXPECT_EQ(caller.Attribute(11, 33), 14);
  EXPECT_EQ(caller.Attribute(11, 34), 10);
  EXPECT_EQ(caller.Attribute(11, 45), 14);
  for (int row : {1, 10, 12, 21, 22, 23}) EXPECT_EQ(caller.RowText(row), std::string(80, ' '));
}

// Today's terminals take a form feed for a line feed: a host's caller is cleared by the
// sequence as well; a caller on a COM port gets the form feed alone, as ever.
TEST_F(ChatTest, SplitScreenClearsAHostsCallerWithTheSequenceToo) {
  struct Case {
    bool host;
    std::string start;
  };
  for (const Case &c : {Case{false, "\x0C\033[11;1H"}, Case{true, "\x0C\033[2J\033[H\033[11;1H"}}) {
    SCOPED_TRACE(c.host ? "host's caller" : "COM port");
    line.Sent().clear();
    HostCaller.stdio = c.host;
    SysopKeys({Esc});
    ChatMode();
    HostCaller = HostCallerSettings{};
    EXPECT_EQ(line.Sent().substr(0, c.start.size()), c.start);
  }
}

// The chat's own screen just before the sysop's Esc, on both sides: the local frame last
// shown while the chat waited, and the caller's copy up to the end's clear.
Frame ChatScreenBothSides(ChatTest &test) {
  EXPECT_FALSE(test.console.presented.empty());
  Frame local = test.console.presented.back();
  std::string all = test.line.Sent();
  test.line.Sent() = all.substr(0, all.rfind("\033[2J"));
  Frame caller = test.CallerScreen();
  test.line.Sent() = all;
  ExpectSameCells(caller, local);
  return local;
}

std::string Trimmed(const Frame &frame, int row) {
  std::string text = frame.RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(ChatTest, EachHalfScrollsKeepingItsLastFourLines) {
  Sysop(Lines("sysop", 1, 10) + "sysop11");
  Caller(Lines("caller", 1, 10) + "caller11");
  Sysop("!");  // the sysop goes on where the half's typing stood
  SysopKeys({Esc});
  ChatMode();
  Frame screen = ChatScreenBothSides(*this);
  std::vector<std::string> sysop_half = {"sysop7", "sysop8", "sysop9", "sysop10", "sysop11!", "", "", "", "", ""};
  std::vector<std::string> caller_half = {"caller7", "caller8", "caller9", "caller10", "caller11", "", "", "", "", ""};
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(Trimmed(screen, r), sysop_half[r - 1]) << "row " << r;
  for (int r = 12; r <= 21; ++r) {
    EXPECT_EQ(Trimmed(screen, r), caller_half[r - 12]) << "row " << r;
  }
  EXPECT_EQ(screen.Attribute(4, 1), 15);
  EXPECT_EQ(screen.Attribute(15, 1), 11);
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(screen.cursor_column, 9);
}

TEST_F(ChatTest, ColourAndCursorChangeOnlyWhenTheTypistChanges) {
  Sysop("a");
  Caller("bc");
  Sysop("de");
  Caller("\r");
  Caller("f");
  SysopKeys({Esc});
  ChatMode();
  std::string divider_end = "]\033[1;1H\033[0;1;37;40m";
  size_t start = line.Sent().find(divider_end) + divider_end.size();
  size_t end = line.Sent().find("\033[0;37;40m\033[2J");
  EXPECT_EQ(line.Sent().substr(start, end - start),
            "\033[0;1;37;40m\033[1;1Ha"
            "\033[0;1;36;40m\033[12;1Hbc"
            "\033[0;1;37;40m\033[1;2Hde"
            "\033[0;1;36;40m\033[12;3H\033[13;1Hf"
            "\033[0;1;37;40m\033[1;4H");  // the Esc selects the sysop's side before it ends
}

TEST_F(ChatTest, KeysThatAreIgnoredAndTheCallersEscape) {
  SysopKeys({0, 12, 8});  // nothing, Ctrl-L, backspace at column 1
  Sysop("ab");
  SysopKeys({8});
  Caller("\x0c\x1b\x01x");  // control bytes and the caller's Esc are not shown; it ends nothing
  Sysop("c");
  SysopKeys({Esc});
  ChatMode();
  Frame screen = ChatScreenBothSides(*this);
  EXPECT_EQ(Trimmed(screen, 1), "ac");
  EXPECT_EQ(Trimmed(screen, 12), "x");
  EXPECT_EQ(ChatRunning, 0);
}

TEST_F(ChatTest, WordWrapAtColumnEighty) {
  struct Case {
    const char *what;
    std::string typed;
    std::string row1, row2, row3;  // after "!" is typed
  } cases[] = {
      {"a word reaching column 80 moves whole", std::string(72, 'a') + " bbbbbbc", std::string(72, 'a'), "bbbbbbc!",
       ""},
      {"79 characters without a space", std::string(79, 'x') + "z", std::string(79, 'x'), "z!", ""},
      {"a space at column 79 breaks the line unseen", std::string(78, 'x') + " ", std::string(78, 'x'), "!", ""},
      {"a space at column 80 is dropped", std::string(79, 'x') + " ", std::string(79, 'x'), "!", ""},
      // The moved word fills its new row to column 79, so "!" wraps once more, alone.
      {"a space in column 1 counts", " " + std::string(78, 'x') + "z", "", std::string(78, 'x') + "z", "!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();  // a fresh screen and line for each case
    SetUp();
    Sysop(c.typed + "!");
    SysopKeys({Esc});
    ChatMode();
    Frame screen = ChatScreenBothSides(*this);
    EXPECT_EQ(Trimmed(screen, 1), c.row1);
    EXPECT_EQ(Trimmed(screen, 2), c.row2);
    EXPECT_EQ(Trimmed(screen, 3), c.row3);
  }
}

TEST_F(ChatTest, CallerWrapOnTheLastRowScrollsTheHalf) {
  Caller(Lines("c", 1, 9) + std::string(72, 'y') + " wrapped!");
  SysopKeys({Esc});
  ChatMode();
  Frame screen = ChatScreenBothSides(*this);
  EXPECT_EQ(Trimmed(screen, 12), "c7");
  EXPECT_EQ(Trimmed(screen, 14), "c9");
  EXPECT_EQ(Trimmed(screen, 15), std::string(72, 'y'));
  EXPECT_EQ(Trimmed(screen, 16), "wrapped!");
  EXPECT_EQ(screen.Attribute(16, 1), 11);
}

TEST_F(ChatTest, BothScreensBackAsTheyWereAfterTheSplitScreen) {
  TDSetColor(14, 1);
  TDPuts("Search Menu\n\n  ");
  TDSetColor(15, 12);  // blinking background
  TDPuts("[N] Name");
  TDGotoXY(5, 23);
  TDSetColor(2, 0);
  TDPuts(std::string(70, '\xc4').c_str());
  TDGotoXY(10, 22);
  TDSetColor(14, 1);
  TDPuts("Choice: ");
  Frame before = LocalScreen();
  Frame caller_before = CallerScreen();

  Sysop("hello there\r");
  Caller("hi sysop" + std::string(40, '.') + "\r");
  SysopKeys({Esc});
  ChatMode();

  ExpectSameWindow(LocalScreen(), before);
  ExpectSameWindow(CallerScreen(), caller_before);
  EXPECT_EQ(UIFore, 14);
  EXPECT_EQ(UIBack, 1);
  EXPECT_EQ(ChatRunning, 0);
}

TEST_F(ChatTest, FTenDuringTheChatDoesNothing) {
  TDPuts("before");
  Frame before = LocalScreen();
  SysopKeys({F10});
  Sysop("a");
  SysopKeys({F10});
  Sysop("b");
  SysopKeys({Esc});
  Sysop("q");
  EXPECT_EQ(TDGetch(), 'q');  // the key wait that F10 interrupted goes on
  EXPECT_EQ(ChatRunning, 0);
  size_t chats = 0;
  for (size_t at = 0; (at = line.Sent().find(" Chat Mode ", at)) != std::string::npos; ++at) ++chats;
  EXPECT_EQ(chats, 1u);
  EXPECT_NE(line.Sent().find("\033[1;1Hab"), std::string::npos);
  ExpectSameWindow(LocalScreen(), before);
}

// Whatever the caller sends (control bytes, escape sequences, 8-bit bytes, lines without
// spaces) stays inside the screen model, and the end still puts the screen back.
std::string CallerNoise(unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int i = 0; i < 600; ++i) bytes += static_cast<char>(random() % 256);
  return bytes + "\033[99;99H\033[5" + std::string(120, 'z') + "\033[";
}

TEST_F(ChatTest, CallerNoiseInTheSplitScreen) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    TearDown();
    SetUp();
    TDPuts("Search Menu\n  [N] Name");
    Frame before = LocalScreen();
    Sysop("typing along ");
    Caller(CallerNoise(seed));
    SysopKeys({Esc});
    ChatMode();
    ExpectSameWindow(LocalScreen(), before);
    EXPECT_EQ(ChatRunning, 0);
  }
}

// Line chat: the caller has no ANSI terminal.
struct LineChatTest : ChatTest {
  void SetUp() override {
    ChatTest::SetUp();
    TDAnsiColor = 0;
  }
};

TEST_F(LineChatTest, WordWrapWhenTypingAtColumnEighty) {
  struct Case {
    const char *what;
    std::string typed;
    std::string row3, row4;
  } cases[] = {
      {"the word moves to the next line", std::string(72, 'a') + " bbbbbbc", std::string(72, 'a'), "bbbbbbc"},
      {"no space: the character goes into column 80", std::string(80, 'x') + "z", std::string(80, 'x'), "z"},
      {"a space in column 1 starts no word", " " + std::string(79, 'x') + "z", " " + std::string(79, 'x'), "z"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();  // a fresh screen and line for each case
    SetUp();
    Sysop(c.typed.substr(0, 40));
    Caller(c.typed.substr(40));  // both sides' typing runs together
    SysopKeys({Esc});
    ChatMode();
    // Rows 1-2 held the entry message; the frame shown last in the chat has the text.
    const Frame &screen = console.presented.back();
    EXPECT_EQ(Trimmed(screen, 2), "Chat mode entered..........");
    EXPECT_EQ(Trimmed(screen, 3), c.row3);
    EXPECT_EQ(Trimmed(screen, 4), c.row4);
  }
}

TEST_F(LineChatTest, ScreenBackUpToTheCursor) {
  TDPuts("User Database Scanner\n\nName: Joe");
  Frame before = LocalScreen();
  Frame caller_before = CallerScreen();
  Sysop("hello\r");
  Caller("hi\x08\x1b");  // backspace; the caller's Esc is shown, it ends nothing
  Sysop("bye");
  SysopKeys({Esc});
  ChatMode();
  EXPECT_NE(line.Sent().find("\n\rChat mode ended..........\n\r"), std::string::npos);
  ExpectSameWindow(LocalScreen(), before);
  ExpectSameWindow(CallerScreen(), caller_before);
  EXPECT_GE(clock.waited_ms, 1000);
  EXPECT_EQ(ChatRunning, 0);
}

TEST_F(LineChatTest, CallerNoise) {
  for (unsigned seed : {4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    TearDown();
    SetUp();
    TDPuts("User Database Scanner\nName: ");
    Frame before = LocalScreen();
    Caller(CallerNoise(seed));
    SysopKeys({Esc});
    ChatMode();
    ExpectSameWindow(LocalScreen(), before);
  }
}

TEST_F(LineChatTest, LostCarrierEndsTheProgram) {
  line.carrier = false;
  EXPECT_EXIT(ChatMode(), ::testing::ExitedWithCode(0), "");
}
}  // namespace
