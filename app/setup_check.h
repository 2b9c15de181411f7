// `fernwick ... --check` and `fernwick-admin check-setup`: what the door would do with
// exactly this command line, told a finding a line (ok, warn or FAIL) and a verdict,
// without starting a session, opening a screen or writing a byte. The start-up's own
// reading is replayed in a child (setup_start.cpp); the data set, locks and files are
// looked at in setup_files.cpp; the questions to the system are platform/setup_probe.h.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

enum class FindingMark { Ok, Warn, Fail };

class SetupReport {
 public:
  void Ok(const std::string &area, const std::string &text) { Add(FindingMark::Ok, area, text); }
  void Warn(const std::string &area, const std::string &text) { Add(FindingMark::Warn, area, text); }
  void Fail(const std::string &area, const std::string &text) { Add(FindingMark::Fail, area, text); }
  void Add(FindingMark mark, const std::string &area, const std::string &text);
  int Failures() const { return failures_; }
  int Warnings() const { return warnings_; }
  // Every finding, then the verdict line.
  void Print(FILE *out) const;

 private:
  struct Finding {
    FindingMark mark;
    std::string area, text;
  };
  std::vector<Finding> findings_;
  int failures_ = 0, warnings_ = 0;
};

// argv as the door gets it (argv[1] the configuration file), with --check taken out.
// The report goes to out; the exit status: 0 a session would start, 1 it would stop,
// 2 the command line cannot be used.
int RunSetupCheck(int argc, char **argv, FILE *out);
// Whether the command line asks for the check; takes --check out of it.
bool TakeCheckSwitch(int &argc, char **argv);
