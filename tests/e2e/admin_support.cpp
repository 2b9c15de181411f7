// Running programs and planting faults for the admin tool's tests (see admin_support.h).
#include "tests/e2e/admin_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// Runs a program to its end with its standard output caught through a pipe, and handles the sample
// BBS trees and whole files that tests work on. The admin tool and the BBS generator both go
// through this function. If the pipe or the spawn fails, the result keeps its initial -1 and no
// output.
ProgramRun RunProgram(const std::vector<std::string> &argv) {
  ProgramRun run;
  int pipe_fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made on its standard
  // output stays open.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this end still open here, the read below would never see the end of the output.
  close(pipe_fds[1]);
  char buffer[4096];
  // Reads everything before waiting, because a child facing a full pipe would block and never
  // exit.
  for (ssize_t n; spawned == 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    run.out.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.wait_status = status;
  // An end by signal gives -1 here; wait_status tells which signal.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProgramRun RunAdmin(const std::vector<std::string> &args) {
  std::vector<std::string> argv{ADMIN_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

bool MakeSampleBbs(const std::string &dir, int users, int seed) {
  ProgramRun run = RunProgram({MKBBS_BIN, dir, "--users", std::to_string(users), "--seed", std::to_string(seed)});
  return run.status == 0;
}

std::string SampleConfig(const std::string &dir) { return dir + "/FERNWICK.CFG"; }

void CopySampleBbs(const std::string &from, const std::string &to) {
  // A tree left from an earlier copy would mix with the new one or make the copy fail.
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  for (const char *name : {"FERNWICK.CFG", "FERNWICK-COM1.CFG"}) {
    std::string text = FileBytes(to + "/" + name), out;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      // Keeps the line's newline, so line ends come out unchanged.
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
      at = end == std::string::npos ? text.size() : end + 1;
      // Only a path at the line's start is changed: copying /t/bbs to /t/run turns /t/bbs/LOCAL/
      // into /t/run/LOCAL/.
      if (line.rfind(from, 0) == 0) line = to + line.substr(from.size());
      for (const char *key : {"NODE1=", "MESS="})
        if (line.rfind(std::string(key) + from, 0) == 0) line = key + to + line.substr(std::strlen(key) + from.size());
      out += line;
    }
    SetFileBytes(to + "/" + name, out);
  }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SetFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
