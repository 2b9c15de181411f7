// Helpers of the start-up tests: drop-file lines, and running a piece of the start-up in
// a child process to see what it printed and the status it ended with.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "door/globals.h"
#include "platform/stdout.h"
#include "tests/support/temp_dir.h"

// The directory as a drop-file path: ending in the separator the readers append to.
inline std::string DropDir(const TempDir &dir) { return dir.path + "/"; }

// Lines joined with the given line end, the last one too unless last_end is false.
inline std::string JoinLines(const std::vector<std::string> &lines, const char *end = "\r\n", bool last_end = true) {
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    bytes += lines[i];
    if (i + 1 < lines.size() || last_end) bytes += end;
  }
  return bytes;
}

struct ChildResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string output;
};

// Runs body in a child process with its standard output (the process's own, whatever
// sink the parent set) captured; a body that returns ends the child with status 99.
inline ChildResult RunInChild(const std::function<void()> &body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);  // a body that hangs fails its test instead of stopping the run
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[1]);
    SetStdOutSink(nullptr);
    body();
    fflush(nullptr);
    _exit(99);
  }
  close(pipe_fds[1]);
  ChildResult result;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
