// The set-up check's order and its report (see setup_check.h): the start-up replayed,
// then the configuration, the data set, locks and files, who may get in, the verdict.
#include "app/setup_check.h"

#include <cerrno>
#include <cstring>

#include "app/config.h"
#include "app/setup_parts.h"
#include "door/settings.h"

namespace {

// The words are at most four characters long, which is the width Print's first column pads to. The
// empty string is reached only by a value outside the enum.
const char *MarkText(FindingMark mark) {
  switch (mark) {
    case FindingMark::Ok:
      return "ok";
    case FindingMark::Warn:
      return "warn";
    case FindingMark::Fail:
      return "FAIL";
  }
  return "";
}

}  // namespace

// Ok, Warn and Fail all come through here, so the two counts stay in step with findings_.
void SetupReport::Add(FindingMark mark, const std::string &area, const std::string &text) {
  findings_.push_back({mark, area, text});
  if (mark == FindingMark::Fail) ++failures_;
  if (mark == FindingMark::Warn) ++warnings_;
}

// Findings come out in the order they were added. A single FAIL settles the verdict, while
// warnings are only counted in it.
void SetupReport::Print(FILE *out) const {
  for (const Finding &finding : findings_) {
    std::fprintf(out, "%-4s %-9s %s\n", MarkText(finding.mark), finding.area.c_str(), finding.text.c_str());
  }
  if (failures_ > 0) {
    std::fprintf(out, "verdict: the door would stop (%d FAIL, %d warn)\n", failures_, warnings_);
  } else {
    std::fprintf(out, "verdict: a session would start (%d warn)\n", warnings_);
  }
}

// Closes the gaps in argv in place and keeps argv[0]: "door CONFIG --check LOCAL" goes from argc 4
// to 3, with LOCAL moved to argv[2] and argv[3] set to null.
bool TakeCheckSwitch(int &argc, char **argv) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) found = true;
    else argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  argc = kept;
  return found;
}

int RunSetupCheck(int argc, char **argv, FILE *out) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CONFIG [LOCAL|IRQ] [--stdio] [-H N] [-D DIR] [-N NODE] ... --check\n",
                 argc > 0 ? argv[0] : "fernwick");
    return 2;
  }
  SetupReport report;
  StartFacts facts;
  std::string config_path;
  // A start that would stop does not end the check: the later parts still run, with null facts, so
  // one run shows the other problems too.
  bool started = ReplayStart(argc, argv, facts, config_path, report);
  ConfigurationRead read;
  if (!ReadConfigurationFile(config_path.c_str(), read)) {
    report.Fail("config", "Can't find my configuration file (" + config_path + "): " + std::strerror(errno));
  } else {
    ReportConfiguration(config_path.c_str(), read, started ? &facts : nullptr, report);
  }
  // Without a first line the type is empty, since indexing an empty list would be undefined.
  std::string type = read.fixed.empty() ? "" : read.fixed[0];
  if (started) ReportStart(facts, type, report);
  ReportDataSet(read, report);
  ReportAccess(read, started ? &facts : nullptr, report);
  report.Print(out);
  return report.Failures() > 0 ? 1 : 0;
}
