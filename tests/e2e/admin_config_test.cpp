// fernwick-admin on the configuration files the door takes: DOOR32 on line 1 as the
// hosts' recipes write it (any letter case, CR LF, the host's settings beside the
// scanner's), TRIBBS as before; and the ones the door refuses, refused with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/admin_support.h"
#include "tests/support/temp_dir.h"

namespace {

std::string WithCrLf(const std::string &text) {
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

TEST(AdminConfig, EveryConfigurationTheDoorTakesIsTaken) {
  TempDir temp;
  std::string dir = temp.Path("bbs"), trail = dir + "/AUDIT.LOG";
  ASSERT_TRUE(MakeSampleBbs(dir, 8, 4));
  SetFileBytes(trail, "2027-01-02 10:00:00 node 1 save user 3 \"Ann Example\": Level 10 -> 20\n");
  std::string sample = FileBytes(SampleConfig(dir));
  std::string after_type = sample.substr(sample.find('\n'));
  // As docs/hosts.md has it: the drop file's directory comes from -D, the caller from
  // the host, the sysop's console from CONSOLE=.
  std::string host = after_type + "STDIO=Y\nCHARSET=UTF8\nCONSOLE=/dev/tty8\nAUDIT=" + trail + "\n";
  struct Case {
    const char *what;
    std::string config;
  } cases[] = {
      {"TRIBBS", "TRIBBS" + after_type + "AUDIT=" + trail + "\n"},
      {"DOOR32 under a host", "DOOR32" + host},
      {"door32 in CR LF", WithCrLf("door32" + host)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string config = dir + "/HOST.CFG";
    SetFileBytes(config, c.config);
    ProgramRun check = RunAdmin({"check", config});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out.rfind("check: 8 users,", 0), 0u) << check.out;
    ProgramRun audit = RunAdmin({"audit", config});
    EXPECT_EQ(audit.status, 0) << audit.err;
    EXPECT_NE(audit.out.find("Ann Example"), std::string::npos) << audit.out;
    ProgramRun exported = RunAdmin({"export", config, "--format", "csv"});
    EXPECT_EQ(exported.status, 0) << exported.err;
  }
}

TEST(AdminConfig, OnesTheDoorRefusesAreRefusedWithTheReason) {
  TempDir temp;
  std::string config = temp.Path("door.cfg");
  struct Case {
    std::string text;
    std::string told;
  } cases[] = {
      {"GAP\n/d\nB\nS\n0\n6\nNODE1=/srv\n", " is not a door configuration for a TRIBBS system (line 1: GAP)"},
      {"DOOR32\n/d\nB\nS\n0\n", " ends before its line 6"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SetFileBytes(config, c.text);
    ProgramRun check = RunAdmin({"check", config});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "fernwick-admin: " + config + c.told + "\n");
  }
  ProgramRun missing = RunAdmin({"check", temp.Path("none.cfg")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "fernwick-admin: cannot read " + temp.Path("none.cfg") + ": No such file or directory\n");
}

}  // namespace
