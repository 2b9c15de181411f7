// The files the sysop names, met by the real door on a sample BBS: an audit trail, a
// welcome text, a report and an output file that are FIFOs (refused at once, the door
// goes on), an output line on disk by the time "Dumped" shows, and an appended report
// and the audit trail on a full disk (a file-size limit) left ending at a line end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

// The door's local configuration with its MESS= line and further settings replaced.
void Configure(SampleBbs &bbs, const std::string &welcome, const std::string &more) {
  std::string config = bbs.Bytes("FERNWICK.CFG");
  size_t mess = config.find("MESS="), end = config.find('\n', mess);
  ASSERT_NE(mess, std::string::npos);
  config.replace(mess, end - mess, "MESS=" + welcome);
  bbs.dir.Write("FERNWICK.CFG", config + more);
}

void ExpectNormalEnd(TmuxConsole &door) {
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
}

// The report name asked for is a FIFO: told at once with the name asked again; Enter ends it.
void ReportNameRefused(TmuxConsole &door, const std::string &fifo) {
  ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
  door.SendBytes(fifo + "\r");
  ASSERT_TRUE(door.WaitForText("Append, Overwrite or Different (A/O/D):")) << door.Text();
  door.SendBytes("o");
  ASSERT_TRUE(door.WaitForText("Cannot open " + fifo + ": Invalid argument")) << door.Text();
  door.SendBytes(" ");
  ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
  door.SendBytes("\r");
}

}  // namespace

// Each name a FIFO that nobody reads or writes: an open of one used to wait for ever (and
// the door with it, deaf to a hang-up and to SIGTERM). Now each is refused at once with
// its reason and the door goes on; the save the audit line was for is kept.
TEST(DoorFiles, FifosNamedByTheSysopAreRefusedAtOnce) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  const std::string audit = bbs.dir.Path("AUDIT.FIFO"), welcome = bbs.dir.Path("WELCOME.FIFO"),
                    report = bbs.dir.Path("REPORT.FIFO");
  for (const std::string &fifo : {audit, welcome, report}) ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0) << fifo;
  {
    SCOPED_TRACE("MESS= at a validation");
    Configure(bbs, welcome, "");
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
    OpenUser(door, 4);
    door.SendKeys({"v"});
    ASSERT_TRUE(door.WaitForText("Unable to open: " + welcome)) << door.Text();
    door.SendBytes(" ");
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    door.SendKeys({"Escape"});
    ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
    door.SendKeys({"q"});
    ExpectNormalEnd(door);
  }
  Configure(bbs, welcome, "AUDIT=" + audit + "\n");
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  {
    SCOPED_TRACE("AUDIT= at a save");
    OpenUser(door, 3);
    door.SendKeys({"s"});
    ASSERT_TRUE(door.WaitForText("Enter Security Level:")) << door.Text();
    door.SendBytes("77\r");
    door.SendKeys({"Enter"});
    ASSERT_TRUE(door.WaitForText("Unable to write the audit file " + audit + ": Invalid")) << door.Text();
    door.SendBytes(" ");
    ASSERT_TRUE(door.WaitForText("Number: 4")) << door.Text();
    EXPECT_EQ(bbs.User(3).SecurityLevel + 0, 77);
  }
  {
    SCOPED_TRACE("O in the editor");
    door.SendKeys({"o"});
    ReportNameRefused(door, report);
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  }
  {
    SCOPED_TRACE("D in the menu");
    door.SendKeys({"Escape"});
    ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
    door.SendKeys({"d"});
    ReportNameRefused(door, report);
    ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  }
  door.SendKeys({"q"});
  ExpectNormalEnd(door);
}

// O writes the user's line: it is in the file when "Dumped" shows, while the door still
// runs, not only once the door has closed the file.
TEST(DoorFiles, AnOutputLineIsOnDiskWhenDumpedShows) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 5);
  door.SendKeys({"o"});
  ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
  door.SendBytes("OUT.TXT\r");
  ASSERT_TRUE(door.WaitForText(" Dumped")) << door.Text();
  std::string written = bbs.Bytes("OUT.TXT");
  EXPECT_EQ(written.rfind("Number ", 0), 0u) << written;
  EXPECT_NE(written.find("\n5      " + std::string(bbs.User(5).Name)), std::string::npos) << written;
  EXPECT_EQ(written.back(), '\n');
  door.SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"q"});
  ExpectNormalEnd(door);
  EXPECT_EQ(bbs.Bytes("OUT.TXT"), written);
}

// A dump appended to a report until the disk is full (a file-size limit of 1024 bytes):
// the line that did not fit is taken back whole, so the report ends at a line end and the
// next append starts a line of its own; the sysop is told.
TEST(DoorFiles, AnAppendedReportOnAFullDiskEndsAtALineEnd) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  const std::string earlier = "an earlier report\n";
  bbs.dir.Write("OLD.RPT", earlier);
  TmuxConsole door({"/bin/sh", "-c", std::string("ulimit -f 1; exec ") + FERNWICK_BIN + " FERNWICK.CFG"}, bbs.dir.path);
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"d"});
  ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
  door.SendBytes("OLD.RPT\r");
  ASSERT_TRUE(door.WaitForText("Append, Overwrite or Different (A/O/D):")) << door.Text();
  door.SendBytes("a");
  ASSERT_TRUE(door.WaitForText("[D] Dump Matched Users: OLD.RPT")) << door.Text();
  door.SendKeys({"u"});
  door.SendBytes("1\r");  // every user from the first
  ASSERT_TRUE(door.WaitForText("Cannot write OLD.RPT: File too large")) << door.Text();
  door.SendBytes(" ");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"q"});
  ExpectNormalEnd(door);
  std::string report = bbs.Bytes("OLD.RPT");
  EXPECT_EQ(report.rfind(earlier, 0), 0u);
  EXPECT_GT(report.size(), earlier.size());
  EXPECT_EQ(report.back(), '\n');
  EXPECT_EQ((report.size() - earlier.size()) % 176, 0u) << report.size() << " bytes";
}

// The audit trail on a full disk (a file-size limit of 1024 bytes, which the user's record
// still fits under): the line the disk took only part of is taken back, so the trail ends
// with its last whole line and the next node's line starts a line of its own; the save
// itself stands.
TEST(DoorFiles, AnAuditLineOnAFullDiskIsTakenBackWhole) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  std::string earlier;
  while (earlier.size() < 1000) earlier += "an earlier line of the trail\n";
  bbs.dir.Write("AUDIT.LOG", earlier);
  bbs.dir.Write("FERNWICK.CFG", bbs.Bytes("FERNWICK.CFG") + "AUDIT=" + bbs.dir.Path("AUDIT.LOG") + "\n");
  TmuxConsole door({"/bin/sh", "-c", std::string("ulimit -f 2; exec ") + FERNWICK_BIN + " FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 1);
  door.SendKeys({"s"});
  ASSERT_TRUE(door.WaitForText("Enter Security Level:")) << door.Text();
  door.SendBytes("88\r");
  door.SendKeys({"Enter"});
  ASSERT_TRUE(door.WaitForText("Unable to write the audit file")) << door.Text();
  EXPECT_NE(Flat(door).find("File too large"), std::string::npos) << door.Text();
  door.SendBytes(" ");
  ASSERT_TRUE(door.WaitForText("Number: 2")) << door.Text();
  door.SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"q"});
  ExpectNormalEnd(door);
  EXPECT_EQ(bbs.Bytes("AUDIT.LOG"), earlier);
  EXPECT_EQ(bbs.User(1).SecurityLevel + 0, 88);
}
