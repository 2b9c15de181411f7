// The end-to-end harness: a program's console shown by tmux (an independent terminal
// emulator) and read back as text and coloured cells, and the caller's side as a
// pseudo-terminal whose slave path the door is given as COM1.
//
//   TmuxConsole door({FERNWICK_BIN, "door.cfg"}, dir);    // 80 x 25, started in dir
//   ASSERT_TRUE(door.WaitForText("Search Menu"));
//   door.SendKeys({"F9"});                                // tmux key names, or SendBytes
//   int status;  ASSERT_TRUE(door.WaitForExit(&status));
//
//   CallerLine caller;                                   // COM1=<caller.SlavePath()>
//   caller.Send("N\r");  caller.WaitForBytes("Name");  caller.Screen();
//
// Every wait is bounded (default 5 s) and polls; nothing sleeps a fixed time.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "tests/support/temp_dir.h"

// Polls test until it holds (true) or timeout_ms have passed (false).
bool WaitUntil(int timeout_ms, const std::function<bool()> &test);

// One cell as tmux shows it. Colours: -1 the terminal's default, 0-7 ANSI colours (red is
// 1), 8-15 their bright forms.
struct TmuxCell {
  std::string glyph;  // UTF-8
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
};

struct TmuxConsole {
  // Runs argv (through a small shell wrapper that records its exit status and the
  // terminal's settings before and after) in a tmux server of its own, 80 x 25, no status
  // bar, with the working directory dir ("" for the current one). A sanitizer report on
  // the terminal fails the test when the console ends.
  explicit TmuxConsole(const std::vector<std::string> &argv, const std::string &dir = "", int columns = 80,
                       int rows = 25);
  ~TmuxConsole();  // ends the server and whatever still runs in it

  // tmux key names ("F9", "Enter", "M-d", "Home", "a") or literal bytes.
  void SendKeys(const std::vector<std::string> &keys);
  void SendBytes(const std::string &bytes);
  void Resize(int columns, int rows);

  std::string Text();                          // the rows as text, trailing spaces kept
  std::string Row(int row);                    // row 1-based
  std::vector<std::vector<TmuxCell>> Cells();  // [row - 1][column - 1]
  bool WaitForText(const std::string &text, int timeout_ms = 5000);
  // The first cell (or the cursor) where the terminal differs from the frame, drawn as the
  // door's console draws it (code page 437 glyphs, PC colours as ANSI, blink); "" when
  // it shows exactly the frame. The wait form retries until it does or the time is up.
  std::string DifferenceFrom(const Frame &frame);
  std::string WaitForFrame(const Frame &frame, int timeout_ms = 5000);
  // The same with a frame the program saved (tests/e2e/frame_file.h), read afresh on
  // every try.
  std::string WaitForFrameFile(const std::string &path, int timeout_ms = 5000);
  // Exit status of the program (not the wrapper); false if it still runs at the time-out.
  bool WaitForExit(int *status, int timeout_ms = 5000);
  int Pid();  // the program's process id (0 if not known yet)
  // A tmux format of the pane, e.g. "#{alternate_on}", "#{cursor_flag}", "#{cursor_x}".
  std::string Format(const std::string &format);
  // `stty -g` of the terminal before the program ran and after it ended.
  std::string SttyBefore();
  std::string SttyAfter();

  TempDir work;  // the socket, the wrapper's records

 private:
  std::string Tmux(const std::vector<std::string> &args);
};

struct CallerLine {
  CallerLine();   // a pseudo-terminal pair; the harness holds the master side
  ~CallerLine();  // closes the master: a hang-up for the door
  const std::string &SlavePath() const { return slave_path_; }
  void Send(const std::string &bytes);
  // All bytes the door has sent so far (reads what is waiting, never blocks).
  const std::string &Received();
  bool WaitForBytes(const std::string &needle, int timeout_ms = 5000);
  // The same among the bytes received after the first from of them.
  bool WaitForBytesAfter(size_t from, const std::string &needle, int timeout_ms = 5000);
  // The bytes received so far as a caller's ANSI terminal shows them: replayed into a
  // fresh tmux pane of columns x rows (code page 437 bytes above 127 are shown as the
  // glyphs they are, since the caller's terminal draws the PC character set).
  std::string Screen(int columns = 80, int rows = 24);
  void HangUp();  // closes the master side: the carrier goes

 private:
  int master_ = -1;
  std::string slave_path_;
  std::string received_;
};

// A program run directly (not under tmux) with its arguments; killed at the end of the
// test if it is still running.
struct ChildProgram {
  explicit ChildProgram(const std::vector<std::string> &argv);
  ~ChildProgram();
  // The exit status (128 + signal for a killed one), or -1 when it still runs after
  // timeout_ms.
  int Wait(int timeout_ms);

  int pid = -1;
};

// The argv that runs argv[0] (a path) as an ordinary user, so that file permissions bite
// as they do on a real BBS: when the tests run as root, dir and everything in it are
// handed to nobody (65534), the program is copied into dir (the build tree may be closed
// to others) and started under setpriv as that user; otherwise argv as given. Files the
// test puts into dir afterwards stay root's.
std::vector<std::string> AsOrdinaryUser(const std::vector<std::string> &argv, const std::string &dir);

// Single-quoted for sh.
std::string ShellQuote(const std::string &text);
