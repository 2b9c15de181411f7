// The benchmark program as a child (see runner.h): fork, exec, its standard output read
// whole from a pipe, its exit status checked, the JSON turned into runs.
#include "bench/table/runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/table/json.h"

// Runs a benchmark program and turns its JSON into named runs. RunBenchmarkProgram has Capture
// start the child and collect its output and wait status, rules out a failed child, and only then
// parses. A failure of the whole program is told in problem and leaves runs empty. Find returns
// the first run whose name starts with the prefix, because the library adds arguments and settings
// to names; a short prefix can thus match an earlier, longer name.
const BenchmarkRun *ProgramResult::Find(const std::string &prefix) const {
  for (const BenchmarkRun &run : runs)
    if (run.name.compare(0, prefix.size(), prefix) == 0) return &run;
  return nullptr;
}

namespace {

// The pipe is emptied before the wait: a child blocked on a full pipe would never exit. When the
// pipe or fork fails, problem is set and status is left untouched.
std::string Capture(const std::string &program, const std::string &filter, int &status, std::string &problem) {
  std::string output;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    problem = std::string("no pipe: ") + std::strerror(errno);
    return output;
  }
  // argv points into these strings, so they must stay alive until execv.
  std::string filter_arg = "--benchmark_filter=" + filter;
  std::string format_arg = "--benchmark_format=json";
  char *argv[] = {const_cast<char *>(program.c_str()), filter_arg.data(), format_arg.data(), nullptr};
  pid_t pid = fork();
  if (pid < 0) {
    problem = std::string("cannot start it: ") + std::strerror(errno);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return output;
  }
  if (pid == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    execv(argv[0], argv);
    // Reached only when execv fails. _exit avoids flushing output buffers copied from the parent,
    // and 127 tells RunBenchmarkProgram that the program did not start.
    _exit(127);
  }
  // While the parent held this end open, read would never report the end of the output.
  close(pipe_ends[1]);
  char block[8192];
  for (;;) {
    ssize_t n = read(pipe_ends[0], block, sizeof block);
    if (n > 0) {
      output.append(block, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

}  // namespace

ProgramResult RunBenchmarkProgram(const std::string &program, const std::string &filter) {
  ProgramResult result;
  int status = 0;
  std::string output = Capture(program, filter, status, result.problem);
  // Tested first, because status is still 0 here and would pass for a clean exit.
  if (!result.problem.empty()) return result;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    result.problem = "cannot run " + program;
    return result;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.problem = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                         : "ended with status " + std::to_string(WEXITSTATUS(status));
    return result;
  }
  JsonValue json;
  std::string json_problem;
  if (!ParseJson(output, json, json_problem)) {
    result.problem = "unreadable output: " + json_problem;
    return result;
  }
  const JsonValue *benchmarks = json.Find("benchmarks");
  if (!benchmarks || benchmarks->kind != JsonValue::Array) {
    result.problem = "no benchmarks in its output";
    return result;
  }
  for (const JsonValue &item : benchmarks->items) {
    BenchmarkRun run;
    for (const auto &[key, value] : item.members) {
      // Every numeric field is kept under its own key, so a benchmark's counters, such as "ratio",
      // land beside the library's times.
      if (value.kind == JsonValue::Number) run.numbers[key] = value.number;
      if (key == "name") run.name = value.text;
      if (key == "time_unit") run.time_unit = value.text;
      if (key == "error_message") run.error = value.text;
    }
    // A run flagged without a message still gets a non-empty error. Such a run stays in the list
    // and does not set problem.
    if (const JsonValue *occurred = item.Find("error_occurred"); occurred && occurred->boolean && run.error.empty())
      run.error = "error";
    result.runs.push_back(std::move(run));
  }
  return result;
}
