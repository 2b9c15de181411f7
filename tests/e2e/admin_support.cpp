// Running programs and planting faults for the admin tool's tests (see admin_support.h).
#include "tests/e2e/admin_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// When a pipe or the spawn fails, status and wait_status both stay -1. A program ended by SIGKILL
// also has status -1, but its wait_status is 9, which tells the two apart.
ProgramRun RunProgram(const std::vector<std::string> &argv, const std::string *input) {
  ProgramRun run;
  int out_fds[2], err_fds[2], in_fds[2] = {-1, -1};
  // The dup2 copies made for the child lose O_CLOEXEC, so it keeps just its standard streams. If
  // it inherited the write end of its own input pipe, it would never see end of input.
  if (pipe2(out_fds, O_CLOEXEC) != 0) return run;
  if (pipe2(err_fds, O_CLOEXEC) != 0 || (input != nullptr && pipe2(in_fds, O_CLOEXEC) != 0)) {
    close(out_fds[0]);
    close(out_fds[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
  if (input != nullptr) posix_spawn_file_actions_adddup2(&actions, in_fds[0], STDIN_FILENO);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the write ends must go before the loop below, or read would never
  // return 0 and the loop would not finish.
  close(out_fds[1]);
  close(err_fds[1]);
  if (input != nullptr) {
    close(in_fds[0]);
    // Small inputs: the pipe takes them whole before the program reads.
    if (spawned == 0 && !input->empty()) (void)!write(in_fds[1], input->data(), input->size());
    close(in_fds[1]);
  }
  // Both streams drained together, so that neither pipe fills while the other is read.
  struct pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
  std::string *into[2] = {&run.out, &run.err};
  for (int open_streams = spawned == 0 ? 2 : 0; open_streams > 0;) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor and zeroes its revents, so a finished stream stays out. A
      // hangup without data still gets to read, whose 0 closes the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  close(out_fds[0]);
  close(err_fds[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.wait_status = status;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

int SpawnProgram(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns an error number rather than setting errno, hence the test against 0. The
  // caller has to reap the pid with waitpid.
  return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

ProgramRun RunAdmin(const std::vector<std::string> &args, const std::string *input) {
  std::vector<std::string> argv{ADMIN_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, input);
}

bool MakeSampleBbs(const std::string &dir, int users, int seed) {
  ProgramRun run = RunProgram({MKBBS_BIN, dir, "--users", std::to_string(users), "--seed", std::to_string(seed)});
  return run.status == 0;
}

std::string SampleConfig(const std::string &dir) { return dir + "/FERNWICK.CFG"; }

void CopySampleBbs(const std::string &from, const std::string &to) {
  // Files left from an earlier copy would otherwise survive beside the new ones.
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  for (const char *name : {"FERNWICK.CFG", "FERNWICK-COM1.CFG"}) {
    std::string text = FileBytes(to + "/" + name), out;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      // The line keeps its LF, so unchanged lines are joined again byte for byte, including a last
      // one without LF.
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
      at = end == std::string::npos ? text.size() : end + 1;
      // With from "/t/bbs" and to "/t/run", "/t/bbs/MWORK" becomes "/t/run/MWORK", and below
      // "MESS=/t/bbs/M" becomes "MESS=/t/run/M". A path elsewhere in a line is left alone.
      if (line.rfind(from, 0) == 0) line = to + line.substr(from.size());
      for (const char *key : {"NODE1=", "MESS="})
        if (line.rfind(std::string(key) + from, 0) == 0) line = key + to + line.substr(std::strlen(key) + from.size());
      out += line;
    }
    SetFileBytes(to + "/" + name, out);
  }
}

std::string FileBytes(const std::string &path) {
  // A file that cannot be opened reads as empty, the same as one of no bytes.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SetFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  // "a\n\nb" gives "a" and "", since the unfinished "b" is dropped.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

void SetAuditTrail(const std::string &dir, const std::string &trail) {
  // The old text is read whole before the file is truncated. A second call adds another AUDIT line
  // and keeps the first.
  SetFileBytes(SampleConfig(dir), FileBytes(SampleConfig(dir)) + "AUDIT=" + trail + "\n");
}
