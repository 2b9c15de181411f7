// Paged file display on the fake platform: what reaches the caller for files of chosen
// lengths and the keys pressed at the prompt, the space bar's stop, text-mode reading,
// and files that cannot be shown.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "door/display.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/door/remote_caller.h"

namespace {

FakeConsole *waiting_console = nullptr;

// A prompt waiting with no key scripted would sit out the inactivity limit; answer it
// with Enter, and fail.
void NoUnscriptedWaits(FakeClock &) {
  if (waiting_console->keys.empty()) {
    ADD_FAILURE() << "waited for a key that was not scripted";
    waiting_console->Type({13});
  }
}

const std::string More = "<N>onstop or <ENTER> for more? \r" + std::string(31, ' ') + "\r";
const std::string Stop = "<S>top, <N>onstop or <ENTER> for more? \r" + std::string(39, ' ') + "\r";

struct DisplayTest : RemoteCaller {
  TempDir dir;

  void SetUp() override {
    RemoteCaller::SetUp();
    waiting_console = &console;
    clock.on_wait = NoUnscriptedWaits;
  }

  std::string Write(const std::string &bytes) { return dir.Write("SCREEN.ANS", bytes); }
  // Lines L01, L02 ... with DOS line ends, and what the caller gets of them.
  std::string File(int lines) {
    std::string bytes;
    for (int i = 1; i <= lines; ++i) bytes += Numbered(i) + "\r\n";
    return Write(bytes);
  }
  static std::string Numbered(int i) { return (i < 10 ? "L0" : "L") + std::to_string(i); }
  static std::string Shown(int first, int last) {
    std::string bytes;
    for (int i = first; i <= last; ++i) bytes += Numbered(i) + "\n\r";
    return bytes;
  }
};

TEST_F(DisplayTest, PausesEveryTwentyTwoLines) {
  struct Case {
    const char *what;
    int lines;
    std::string keys;
    std::string sent;
  } cases[] = {
      {"21 lines: no prompt", 21, "", Shown(1, 21)},
      {"22 lines: a prompt after the last", 22, "\r", Shown(1, 22) + More},
      {"Enter goes on to the next page", 45, "\r\r", Shown(1, 22) + More + Shown(23, 44) + More + Shown(45, 45)},
      {"other keys wait on; n is N: nonstop", 70, "xSn", Shown(1, 22) + More + Shown(23, 70)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    line.Sent().clear();
    console.Type(c.keys);
    TDDisplayFile(File(c.lines).c_str());
    EXPECT_EQ(line.Sent(), c.sent);
    EXPECT_TRUE(console.keys.empty());
  }
}

TEST_F(DisplayTest, BreakablePromptStopsOnS) {
  struct Case {
    const char *what;
    std::string keys;
    std::string sent;
  } cases[] = {
      {"S stops at once", "S", Shown(1, 22) + Stop},
      {"s works like S", "xs", Shown(1, 22) + Stop},
      {"Enter goes on", "\r", Shown(1, 22) + Stop + Shown(23, 30)},
      {"N goes on without prompts", "N", Shown(1, 22) + Stop + Shown(23, 30)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    line.Sent().clear();
    // The keys come while the prompt waits, so none is taken for the space bar's test.
    for (unsigned char key : c.keys) console.TypeAt(clock.Milliseconds() + 100, key);
    TDDisplayBreakableFile(File(30).c_str());
    EXPECT_EQ(line.Sent(), c.sent);
    EXPECT_EQ(UIFore, 7);
  }
}

TEST_F(DisplayTest, SpaceBarStopsTheBreakableDisplayAndResetsTheColour) {
  std::string file = Write("One \033[1;33myellow\r\nTwo\r\n" + std::string(40, 'x'));
  const std::string reset = "\n\r\033[0;37;40m";
  struct Case {
    const char *what;
    std::string local_keys, caller_bytes;
    std::string sent;
  } cases[] = {
      {"the sysop's space", " ", "", "O" + reset},
      {"the caller's space", "", " ", "O" + reset},
      {"other keys are discarded", "ab ", "", "One" + reset},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TDSetColor(14, 1);
    line.Sent().clear();
    console.Type(c.local_keys);
    line.Deliver(c.caller_bytes);
    TDDisplayBreakableFile(file.c_str());
    EXPECT_EQ(line.Sent(), c.sent);
    EXPECT_EQ(UIFore, 7);
    EXPECT_EQ(UIBack, 0);
  }
}

TEST_F(DisplayTest, SpaceBarStillStopsInNonstopMode) {
  console.TypeAt(100, 'N');
  console.TypeAt(100, ' ');
  TDDisplayBreakableFile(File(40).c_str());
  EXPECT_EQ(line.Sent(), Shown(1, 22) + Stop + "L\n\r\033[0;37;40m");
}

TEST_F(DisplayTest, TextModeReading) {
  // CR LF is one line end (sent as LF CR); a lone CR, NUL and 8-bit bytes pass; nothing
  // after Ctrl-Z is shown; the last line needs no line end. A 300-byte line counts once.
  std::string bytes = "a\r\nb\rc" + std::string(1, '\0') + "\xb0\xff\n" + std::string(300, 'w') +
                      "\r\nlast\x1a"
                      "after the mark";
  TDDisplayFile(Write(bytes).c_str());
  EXPECT_EQ(line.Sent(), "a\n\rb\rc" + std::string(1, '\0') + "\xb0\xff\n\r" + std::string(300, 'w') + "\n\rlast");
}

TEST_F(DisplayTest, FilesThatCannotBeOpenedShowNothing) {
  std::string unreadable = Write("secret\r\n");
  chmod(unreadable.c_str(), 0);
  for (const std::string &name : {dir.Path("MISSING.ANS"), dir.path, unreadable}) {
    if (name == unreadable && geteuid() == 0) continue;  // root reads it anyway
    SCOPED_TRACE(name);
    Frame before = LocalScreen();
    TDDisplayFile(name.c_str());
    TDDisplayBreakableFile(name.c_str());
    EXPECT_EQ(line.Sent(), "");
    EXPECT_TRUE(LocalScreen() == before);
  }
}
}  // namespace
