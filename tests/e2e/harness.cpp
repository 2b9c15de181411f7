// The end-to-end harness (see harness.h): tmux driven through its command line, the
// caller's pseudo-terminal through posix_openpt.
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/cp437.h"
#include "tests/e2e/frame_file.h"

namespace {

// Runs programs for tests and reads back what they show, either under a private tmux server,
// directly, or on the far side of a pseudo-terminal. TmuxConsole turns its actions into separate
// tmux commands on one socket, while files in its work directory bring back the program's output,
// pid, terminal settings and exit status. Its constructor must attach the output copy before it
// opens the gate that lets the program start. Captured screens are parsed into cells and compared
// with a Frame. CallerLine gathers received bytes in one growing buffer, which its waits search
// and Screen replays through a temporary TmuxConsole.
constexpr int kPollMs = 20;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program and returns its standard output.
std::string Run(const std::vector<std::string> &argv) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // The pointers refer to the strings in argv, which must stay alive until execvp replaces the
    // process.
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit leaves without running the exit handlers or flushing
    // the stdio buffers copied from the test process.
    _exit(127);
  }
  // The parent must drop its write end before reading, or read would never see end of file,
  // because the pipe would still have a writer.
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Reaped only after the output is drained, since a child blocked on a full pipe would never
  // exit. The status is dropped, so a failed command shows only in what it printed, perhaps
  // nothing.
  waitpid(pid, &status, 0);
  return text;
}

// The terminal output without its escape sequences (CSI sequences and two-byte ones).
std::string WithoutEscapes(const std::string &output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] != 0x1b) {
      text += output[i];
    } else if (i + 1 < output.size() && output[i + 1] == '[') {
      // Skips to the final byte, 0x40 to 0x7e, and leaves i on it for the loop's own step to pass.
      // In ESC [ 1 ; 3 1 m X only the X is kept.
      i += 2;
      while (i < output.size() && (output[i] < 0x40 || output[i] > 0x7e)) ++i;
    } else {
      ++i;
    }
  }
  return text;
}

// From the first sanitizer report in a program's terminal output to its end; "" if none.
// The report starts with the word before its marker (UBSan's source location, ASan's pid).
std::string SanitizerReport(const std::string &output) {
  // Escapes go first, so that a colour change inside or beside a marker can't hide it or cling to
  // the location.
  std::string text = WithoutEscapes(output);
  // npos is the largest size_t, so the minimum passes over markers that are absent and keeps the
  // earliest one found.
  size_t first = std::string::npos;
  for (const char *marker :
       {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "AddressSanitizer:DEADLYSIGNAL"})
    first = std::min(first, text.find(marker));
  if (first == std::string::npos) return "";
  // Steps back over one space to reach the word before the marker. In "ab x.cpp:4:2: runtime
  // error:" the marker is at 14, word_end is 13, the blank is at 2 and the report starts at 3.
  // With no space before the marker, the text joined to it is kept as well.
  size_t word_end = first > 0 && text[first - 1] == ' ' ? first - 1 : first;
  size_t blank = word_end > 0 ? text.find_last_of(" \r\n", word_end - 1) : std::string::npos;
  return text.substr(blank == std::string::npos ? 0 : blank + 1, 16384);
}

// Applies one SGR sequence's parameters to the cell's pen.
void ApplySgr(const std::string &parameters, TmuxCell &pen) {
  std::vector<int> values;
  std::stringstream in(parameters);
  std::string part;
  while (std::getline(in, part, ';')) values.push_back(part.empty() ? 0 : std::stoi(part));
  // ESC [ m has no parameters and means a full reset, the same as 0.
  if (values.empty()) values.push_back(0);
  for (size_t i = 0; i < values.size(); ++i) {
    int v = values[i];
    if (v == 0) {
      pen = TmuxCell{};
    } else if (v == 1) {
      pen.bold = true;
    } else if (v == 5) {
      pen.blink = true;
    } else if (v == 22) {
      pen.bold = false;
    } else if (v == 25) {
      pen.blink = false;
    } else if (v >= 30 && v <= 37) {
      pen.foreground = v - 30;
    } else if (v == 39) {
      pen.foreground = -1;
    } else if (v >= 40 && v <= 47) {
      pen.background = v - 40;
    } else if (v == 49) {
      pen.background = -1;
    } else if (v >= 90 && v <= 97) {
      // The bright codes map to 8-15, so 94 gives 12.
      pen.foreground = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen.background = v - 100 + 8;
    } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      (v == 38 ? pen.foreground : pen.background) = values[i + 2];
      // Steps over the 5 and the colour number, so they aren't taken for codes of their own. In
      // 38;5;12 the foreground becomes 12, and without the jump the 5 would turn on blink.
      i += 2;
    }
  }
}

}  // namespace

// The test runs before the clock is checked, so it is tried at least once even with a time-out of
// 0, and once more after the last sleep. A slow test can overrun the time-out, as it is never
// interrupted.
bool WaitUntil(int timeout_ms, const std::function<bool()> &test) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

std::string ShellQuote(const std::string &text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes in sh, so the quote is closed, an escaped one
      // added and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::vector<std::string> AsOrdinaryUser(const std::vector<std::string> &argv, const std::string &dir) {
  if (geteuid() != 0) return argv;
  constexpr uid_t kNobody = 65534;
  namespace fs = std::filesystem;
  // The copy is made before the ownership walk below, so that it is handed over with the rest of
  // dir.
  fs::path copy = fs::path(dir) / fs::path(argv.at(0)).filename();
  fs::copy_file(argv.at(0), copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  if (chown(dir.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown " + dir);
  // The walk doesn't visit dir itself, hence the separate chown above. It doesn't follow directory
  // links, and lchown changes a link rather than its target, so files outside dir keep their
  // owner.
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir))
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown " + entry.path().string());
  const std::string id = std::to_string(kNobody);
  // Root's supplementary groups are cleared too, since they could still grant access after the
  // user and group ids change.
  std::vector<std::string> command = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", copy.string()};
  command.insert(command.end(), argv.begin() + 1, argv.end());
  return command;
}

TmuxConsole::TmuxConsole(const std::vector<std::string> &argv, const std::string &dir, int columns, int rows) {
  // remain-on-exit keeps the pane after its command ends, and an escape-time of 0 passes a lone
  // ESC on without waiting to see whether it begins a longer key.
  work.Write("tmux.conf",
             "set -g status off\n"
             "set -g remain-on-exit on\n"
             "set -g escape-time 0\n"
             "set -g history-limit 100\n");
  std::string command;
  for (const std::string &a : argv) command += (command.empty() ? "" : " ") + ShellQuote(a);
  // The program replaces the inner shell, so the pid that shell records is the program's.
  // The wrapper waits at the gate until the pane's output is copied to a file, so a
  // sanitizer report the program writes to its terminal is kept even from its first byte.
  if (mkfifo(work.Path("gate").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  // In the inner sh, $0 is the pid file and "$@" the program with its arguments. The exit status
  // is saved before stty runs, which would replace $?. The status file is written after
  // stty-after, so its content shows that the settings are already recorded.
  std::string script = "read gate < " + ShellQuote(work.Path("gate")) +
                       "\n"
                       "stty -g > " +
                       ShellQuote(work.Path("stty-before")) + "\n" +
                       (dir.empty() ? "" : "cd " + ShellQuote(dir) + " || exit 126\n") +
                       "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " + ShellQuote(work.Path("pid")) + " " + command +
                       "\n"
                       "status=$?\n"
                       "stty -g > " +
                       ShellQuote(work.Path("stty-after")) +
                       "\n"
                       "echo $status > " +
                       ShellQuote(work.Path("status")) +
                       "\n"
                       // Kept alive, so the terminal's state after the program can be read
                       // (tmux changes a dead pane's modes).
                       "exec sleep 600\n";
  work.Write("run.sh", script);
  // The configuration is read when the server starts, so -f belongs on this first command.
  Tmux({"-f", work.Path("tmux.conf"), "new-session", "-d", "-s", "e2e", "-x", std::to_string(columns), "-y",
        std::to_string(rows), "sh " + ShellQuote(work.Path("run.sh"))});
  Tmux({"pipe-pane", "-t", "e2e", "cat >> " + ShellQuote(work.Path("output"))});
  // The open fails (ENXIO) until the wrapper is reading at the gate.
  int gate = -1;
  // A blocking open would hang for good if the wrapper never came to read, whereas the
  // non-blocking one can be retried until the time-out.
  WaitUntil(5000, [&] { return (gate = open(work.Path("gate").c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
  if (gate < 0) throw std::runtime_error("the program's wrapper never started under tmux");
  // The newline completes the wrapper's read, and the program starts only after it.
  if (write(gate, "\n", 1) != 1) throw std::runtime_error("the gate");
  close(gate);
}

TmuxConsole::~TmuxConsole() {
  // The members outlive this body, so the work directory and its socket path are still usable
  // here.
  Tmux({"kill-server"});
  std::string report = SanitizerReport(ReadFile(work.Path("output")));
  // ADD_FAILURE records the failure without returning or throwing, which suits a destructor.
  if (!report.empty()) ADD_FAILURE() << "the program under tmux made a sanitizer report:\n" << report;
}

std::string TmuxConsole::Tmux(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"tmux", "-S", work.Path("socket")};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

void TmuxConsole::SendKeys(const std::vector<std::string> &keys) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxConsole::SendBytes(const std::string &bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
  // The byte must be unsigned: a negative char would be widened to an int, and 0xe9 would print as
  // ffffffe9, cut to fff by the buffer, instead of e9.
  for (unsigned char c : bytes) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x", c);
    args.push_back(hex);
  }
  Tmux(args);
}

void TmuxConsole::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxConsole::Text() { return Tmux({"capture-pane", "-p", "-N", "-t", "e2e"}); }

std::string TmuxConsole::Row(int row) {
  std::stringstream lines(Text());
  std::string line;
  // A row below 1 or past the last line matches nothing and gives "".
  for (int r = 1; std::getline(lines, line); ++r)
    if (r == row) return line;
  return "";
}

std::vector<std::vector<TmuxCell>> TmuxConsole::Cells() {
  std::string text = Tmux({"capture-pane", "-p", "-N", "-e", "-t", "e2e"});
  std::vector<std::vector<TmuxCell>> rows(1);
  // The pen carries over from cell to cell and across line ends, and changes only when an SGR
  // sequence arrives.
  TmuxCell pen;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      // The newline after the last row opens one more, empty row, which is removed after the loop.
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
      // A sequence without a final letter ends the parse, and the cells read so far are kept.
      if (end == std::string::npos) break;
      if (text[end] == 'm') ApplySgr(text.substr(i + 2, end - i - 2), pen);
      i = end + 1;
    } else {
      // The UTF-8 lead byte gives the glyph's length, so a box-drawing character starting with
      // 0xE2 takes three bytes but fills one cell.
      size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      TmuxCell cell = pen;
      cell.glyph = text.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

bool TmuxConsole::WaitForText(const std::string &needle, int timeout_ms) {
  return WaitUntil(timeout_ms, [&] { return Text().find(needle) != std::string::npos; });
}

namespace {

// The ANSI colour a PC colour index is drawn in (PC: blue is bit 0; ANSI: red is bit 0).
int AnsiColour(int pc) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bits 0 and 2 change places and the intensity bit stays: 1 becomes 4, and 9 becomes 12.
  return kAnsi[pc & 7] + (pc & 8);
}

}  // namespace

std::string TmuxConsole::DifferenceFrom(const Frame &frame) {
  auto cells = Cells();
  // The row count, and then each row's width, is checked before indexing, because a capture may be
  // short while the screen is still being drawn.
  if (cells.size() != Frame::Rows) return "rows shown: " + std::to_string(cells.size());
  for (int row = 1; row <= Frame::Rows; ++row) {
    if (cells[row - 1].size() != Frame::Columns)
      return "row " + std::to_string(row) + " has " + std::to_string(cells[row - 1].size()) + " cells";
    for (int column = 1; column <= Frame::Columns; ++column) {
      const TmuxCell &cell = cells[row - 1][column - 1];
      // The attribute holds the foreground in its low four bits, the background in the next three
      // and blink in the top one. 0x9E is foreground 14, drawn as ANSI 11, on background 1, drawn
      // as 4, blinking.
      uint8_t c = frame.Character(row, column), a = frame.Attribute(row, column);
      std::string where = "row " + std::to_string(row) + " column " + std::to_string(column) + ": ";
      if (cell.glyph != Cp437Utf8(c)) return where + "glyph " + cell.glyph + " for " + std::to_string(c);
      // A cell left in the terminal's default colour holds -1, which no PC colour maps to, so it
      // counts as a difference. Bold is not compared.
      if (cell.foreground != AnsiColour(a & 15)) return where + "foreground " + std::to_string(cell.foreground);
      if (cell.background != AnsiColour((a >> 4) & 7)) return where + "background " + std::to_string(cell.background);
      if (cell.blink != ((a & 0x80) != 0)) return where + "blink";
    }
  }
  // The cursor comes from a second tmux command, so it can be newer than the cells when the
  // program is still drawing.
  std::string cursor = Format("#{cursor_y},#{cursor_x}");
  std::string expected = std::to_string(frame.cursor_row - 1) + "," + std::to_string(frame.cursor_column - 1);
  if (cursor != expected) return "cursor at " + cursor + " (0-based), not " + expected;
  return "";
}

std::string TmuxConsole::WaitForFrame(const Frame &frame, int timeout_ms) {
  std::string difference;
  // Keeping each try's result means a time-out returns the last difference seen, not just a
  // failure.
  WaitUntil(timeout_ms, [&] { return (difference = DifferenceFrom(frame)).empty(); });
  return difference;
}

std::string TmuxConsole::WaitForFrameFile(const std::string &path, int timeout_ms) {
  std::string difference;
  WaitUntil(timeout_ms, [&] {
    Frame frame;
    difference = ReadFrameFile(path, frame) ? DifferenceFrom(frame) : "no frame in " + path;
    return difference.empty();
  });
  return difference;
}

bool TmuxConsole::WaitForExit(int *status, int timeout_ms) {
  std::string path = work.Path("status");
  // The shell creates the file before echo fills it, so the wait is for content and not for
  // existence.
  bool ended = WaitUntil(timeout_ms, [&] { return !ReadFile(path).empty(); });
  if (ended && status) *status = std::stoi(ReadFile(path));
  return ended;
}

int TmuxConsole::Pid() {
  std::string pid;
  WaitUntil(5000, [&] { return !(pid = ReadFile(work.Path("pid"))).empty(); });
  return pid.empty() ? 0 : std::stoi(pid);
}

std::string TmuxConsole::Format(const std::string &format) {
  // display-message ends its answer with a newline, which would spoil comparisons such as the
  // cursor's.
  std::string value = Tmux({"display-message", "-p", "-t", "e2e", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string TmuxConsole::SttyBefore() { return ReadFile(work.Path("stty-before")); }
// Complete once WaitForExit has returned true, and empty while the program still runs.
std::string TmuxConsole::SttyAfter() { return ReadFile(work.Path("stty-after")); }

CallerLine::CallerLine() {
  // O_NOCTTY keeps the line from becoming the test's own controlling terminal. O_CLOEXEC keeps
  // programs started later from holding the master open, which would stop HangUp from ending the
  // line.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal for the caller");
  slave_path_ = ptsname(master_);
}

CallerLine::~CallerLine() { HangUp(); }

void CallerLine::HangUp() {
  if (master_ >= 0) close(master_);
  // The -1 makes a second hang-up harmless, including the destructor's, and turns Send into a
  // no-op. Bytes already received stay readable.
  master_ = -1;
}

void CallerLine::Send(const std::string &bytes) {
  size_t done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    // The rest of the bytes are dropped without notice when the line takes no more.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

const std::string &CallerLine::Received() {
  for (;;) {
    if (master_ < 0) break;
    struct pollfd p = {master_, POLLIN, 0};
    // EIO while nobody holds the slave open: nothing to read yet.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    // The buffer only grows, so its size at one moment can serve later as the starting point for
    // WaitForBytesAfter.
    received_.append(buffer, static_cast<size_t>(n));
  }
  return received_;
}

bool CallerLine::WaitForBytes(const std::string &needle, int timeout_ms) {
  return WaitForBytesAfter(0, needle, timeout_ms);
}

bool CallerLine::WaitForBytesAfter(size_t from, const std::string &needle, int timeout_ms) {
  // The whole buffer is searched from that offset each time, so text split between two reads is
  // still found. An offset past the end finds nothing yet and the wait goes on.
  return WaitUntil(timeout_ms, [&] { return Received().find(needle, from) != std::string::npos; });
}

std::string CallerLine::Screen(int columns, int rows) {
  std::string shown;
  for (unsigned char c : Received()) {
    // Only the upper half is translated to UTF-8 for the pane. Lower bytes pass unchanged, so
    // escape sequences and line ends still act.
    if (c >= 0x80) {
      shown += Cp437Utf8(c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  // Declared before the terminal, so the replayed file is removed only after the console has
  // ended.
  TempDir dir;
  dir.Write("received", shown);
  // Raw, so the bytes reach the emulator exactly as the door sent them.
  std::string replay = "stty raw -echo; cat " + ShellQuote(dir.Path("received")) + "; touch " +
                       ShellQuote(dir.Path("done")) + "; exec sleep 600";
  TmuxConsole terminal({"sh", "-c", replay}, "", columns, rows);
  WaitUntil(5000, [&] { return access(dir.Path("done").c_str(), F_OK) == 0; });
  // tmux reads the pane on its own time: the screen is taken once it has stopped changing.
  std::string text = terminal.Text(), before;
  // Two captures in a row must match. If the screen keeps changing for the whole second, the
  // latest capture is used.
  WaitUntil(1000, [&] {
    before = text;
    text = terminal.Text();
    return text == before;
  });
  std::stringstream lines(text);
  std::string line, screen;
  for (int r = 0; r < rows && std::getline(lines, line); ++r) screen += line + "\n";
  return screen;
}

ChildProgram::ChildProgram(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  // posix_spawn doesn't search PATH, so argv[0] must be a path. When the start fails, pid stays -1
  // and the destructor has nothing to kill.
  if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) == 0) pid = child;
}

ChildProgram::~ChildProgram() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    // SIGKILL can't be caught or ignored, so this wait ends, and it leaves no zombie behind.
    waitpid(pid, nullptr, 0);
  }
}

int ChildProgram::Wait(int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Once reaped, the number may be given to another process, so it is forgotten before the
      // destructor could signal it.
      pid = -1;
      // A program ended by signal 9 gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    poll(nullptr, 0, 10);
  }
  return -1;
}
