// What the admin tool's and the kill-point tests share: running a program and taking its output, sample
// BBSes made by the generator, and whole files and single records read and written in
// place to plant faults.
#pragma once
#include <cstring>
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;       // the exit status, -1 when it did not exit
  int wait_status = -1;  // as waitpid gives it (a signal that ended it)
  std::string out;       // standard output
  std::string err;       // standard error
};
// Spawned rather than forked: a test holding large snapshots would otherwise copy its
// page tables for every one of many runs. Standard input is the test's own, or the
// bytes of input when given (then a pipe, not a terminal).
ProgramRun RunProgram(const std::vector<std::string> &argv, const std::string *input = nullptr);
// A program started and left running (its output the test's own); its pid, -1 when it
// could not be started.
int SpawnProgram(const std::vector<std::string> &argv);
// fernwick-admin with these arguments.
ProgramRun RunAdmin(const std::vector<std::string> &args, const std::string *input = nullptr);

// A sample BBS in dir (fernwick-mkbbs); its local configuration file.
bool MakeSampleBbs(const std::string &dir, int users, int seed);
std::string SampleConfig(const std::string &dir);
// The sample BBS's configuration given AUDIT=trail.
void SetAuditTrail(const std::string &dir, const std::string &trail);
// A copy of the sample BBS from in to, its configuration files pointing at the copy.
void CopySampleBbs(const std::string &from, const std::string &to);

std::string FileBytes(const std::string &path);
void SetFileBytes(const std::string &path, const std::string &bytes);
// The lines of text that end in LF, without it (a trail, a program's output).
std::vector<std::string> Lines(const std::string &text);

template <typename T>
T RecordAt(const std::string &path, int32_t n) {
  T record{};
  std::string bytes = FileBytes(path);
  size_t at = static_cast<size_t>(n - 1) * sizeof(T);
  if (at + sizeof(T) <= bytes.size()) std::memcpy(&record, bytes.data() + at, sizeof(T));
  return record;
}
template <typename T>
void SetRecordAt(const std::string &path, int32_t n, const T &record) {
  std::string bytes = FileBytes(path);
  size_t at = static_cast<size_t>(n - 1) * sizeof(T);
  if (bytes.size() < at + sizeof(T)) bytes.resize(at + sizeof(T));
  std::memcpy(bytes.data() + at, &record, sizeof(T));
  SetFileBytes(path, bytes);
}
