// The real console through a real terminal emulator: what tmux shows is the frame,
// cell by cell, glyphs and colours; keys from the terminal arrive as PC key codes; F9,
// SIGTERM and a resize behave, and the terminal is put back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

const std::string kProbe = std::string(E2E_PROGRAM_DIR) + "/console_probe";

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<int> Keys(const TempDir &dir) {
  std::stringstream in(Slurp(dir.Path("keys")));
  std::vector<int> keys;
  for (int key; in >> key;) keys.push_back(key);
  return keys;
}

TEST(Console, TerminalShowsTheFrameCellByCell) {
  TempDir dir;
  TmuxConsole console({kProbe, dir.path});
  ASSERT_TRUE(console.WaitForText("Console probe"));
  EXPECT_EQ(console.Format("#{alternate_on}"), "1");
  EXPECT_EQ(console.WaitForFrameFile(dir.Path("frame")), "");
  // A few glyphs spelled out, independently of the table the presenter uses.
  std::string last_row = console.Row(25);
  EXPECT_NE(last_row.find("╔═╗║╚╝░▒▓█■"), std::string::npos) << last_row;
  console.SendKeys({"F9"});
}

TEST(Console, KeysArriveAsPcKeyCodesAndF9EndsWithTheTerminalRestored) {
  TempDir dir;
  TmuxConsole console({kProbe, dir.path});
  ASSERT_TRUE(console.WaitForText("Console probe"));
  console.SendKeys({"F6", "F7", "F10", "Home", "M-d", "Up", "a", "Enter", "BSpace"});
  console.SendBytes("\x1b");  // a lone ESC: only the time-out tells it from a sequence
  ASSERT_TRUE(console.WaitForText("count 10"));
  console.SendBytes("\x1b[20~");
  int status = -1;
  ASSERT_TRUE(console.WaitForExit(&status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Keys(dir), (std::vector<int>{320, 321, 324, 327, 288, 328, 'a', 13, 8, 27, 323}));
  EXPECT_EQ(console.Format("#{alternate_on}#{cursor_flag}#{wrap_flag}"), "011");
  EXPECT_EQ(console.SttyAfter(), console.SttyBefore());
}

TEST(Console, SigtermEndsInOrderWithTheTerminalRestored) {
  TempDir dir;
  TmuxConsole console({kProbe, dir.path});
  ASSERT_TRUE(console.WaitForText("Console probe"));
  ASSERT_GT(console.Pid(), 0);
  kill(console.Pid(), SIGTERM);
  int status = -1;
  ASSERT_TRUE(console.WaitForExit(&status));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(Slurp(dir.Path("ended")).empty() && !std::ifstream(dir.Path("ended")));
  EXPECT_EQ(console.Format("#{alternate_on}#{cursor_flag}#{wrap_flag}"), "011");
  EXPECT_EQ(console.SttyAfter(), console.SttyBefore());
}

TEST(Console, ResizeRedrawsAndASmallTerminalIsSurvived) {
  TempDir dir;
  TmuxConsole console({kProbe, dir.path});
  ASSERT_TRUE(console.WaitForText("Console probe"));
  console.Resize(50, 12);
  ASSERT_TRUE(console.WaitForText("Console probe"));
  EXPECT_EQ(console.Cells().size(), 12u);
  EXPECT_EQ(console.Row(1).rfind("Console probe", 0), 0u);
  console.SendKeys({"x"});
  console.Resize(80, 25);
  console.SendKeys({"y"});
  ASSERT_TRUE(console.WaitForText("count 2"));
  EXPECT_EQ(console.WaitForFrameFile(dir.Path("frame")), "");
  console.SendKeys({"F9"});
  int status = -1;
  ASSERT_TRUE(console.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

// Output to a pipe: nothing is drawn, and keys still come from stdin.
TEST(Console, HeadlessWhenStdoutIsNoTerminal) {
  TempDir dir;
  dir.Write("keys-in", std::string("ab\x1b[17~\x1b[20~"));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    int in = open(dir.Path("keys-in").c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    alarm(10);  // a probe that missed its F9 ends instead of hanging the test
    execl(kProbe.c_str(), kProbe.c_str(), dir.path.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string written;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(written, "");
  EXPECT_EQ(Keys(dir), (std::vector<int>{'a', 'b', 320, 323}));
}

}  // namespace
