// Report files: the name dialogue with the existing-file question, the header and the
// 175-column user line, and that a file that cannot be written is said to be so.
#include <gtest/gtest.h>

#include <cerrno>

#include <fstream>
#include <sstream>

#include "app/report.h"
#include "app/state.h"
#include "platform/syscalls.h"
#include "tests/unit/app/app_fixture.h"

namespace {
constexpr int Enter = 13, Esc = 27;

// Spells the header out again instead of taking it from the report code, so a changed column width
// shows up. The widths and gaps add up to 6+1+60+1+60+1+30+1+8+2+5 = 175 characters before the
// newline, which fits the 256-byte buffer.
std::string Header() {
  char line[256];
  snprintf(line, sizeof line, "%-6s %-60s %-60s %-30s %-8s  %-5s\n", "Number", "Name", "Alias", "Phone", "Birthday",
           "Level");
  return line;
}

class Report : public AppTest {
 protected:
  // A failed ASSERT leaves the test body before its CloseReportFile, so the stream is closed here.
  // The pointer must be cleared as well: OpenReportFile keeps a stream that is already open, and
  // the next test would then not be asked for a name.
  ~Report() override {
    if (ReportFile.file) fclose(ReportFile.file);
    ReportFile.file = nullptr;
  }
  std::string Path(const char *name) { return dir + name; }
  // Reads in binary so that the bytes compare exactly as written. A file that cannot be opened
  // gives an empty string.
  std::string Contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Queues the keys ahead of time; the dialogue takes them later, so this comes before the
  // OpenReportFile call it answers.
  void TypeLine(const std::string &text) {
    console.Type(text);
    console.Type({Enter});
  }
};
}  // namespace

TEST_F(Report, TheExampleUsersLine) {
  WriteUsers({MakeUser({.name = "John Smith", .phone = "555-123-4567", .birthday = "01/02/60", .level = 10}),
              MakeUser({.name = "Neg", .level = -250})});
  std::string path = Path("r.txt");
  TypeLine(path);
  ASSERT_TRUE(OpenReportFile(ReportFile));
  TBUsers_Dat.Read(1);
  CurrentUser = 12;
  EXPECT_EQ(WriteReportLine(ReportFile, false), ScreenSearchForward);
  TBUsers_Dat.Read(2);
  CurrentUser = 2;
  WriteReportLine(ReportFile, false);
  EXPECT_TRUE(CloseReportFile(ReportFile));

  std::string expected = Header();
  expected += "12     " + std::string("John Smith") + std::string(50, ' ') + " " + std::string(60, ' ') + " " +
              "555-123-4567" + std::string(18, ' ') + " " + "01/02/60" + "  " + "   10\n";
  expected += "2      Neg" + std::string(57, ' ') + " " + std::string(60, ' ') + " " + std::string(30, ' ') + " " +
              std::string(8, ' ') + "  " + " -250\n";
  EXPECT_EQ(Contents(path), expected);
  std::istringstream lines(expected);
  for (std::string row; std::getline(lines, row);) EXPECT_EQ(row.size(), 175u);
}

TEST_F(Report, AnExistingFileIsAppendedOverwrittenOrRenamed) {
  WriteUsers({MakeUser({.name = "Ann"})});
  TBUsers_Dat.Read(1);
  CurrentUser = 1;
  std::string path = Path("old.txt");
  struct Case {
    const char *what;
    std::initializer_list<int> answer;
    bool header;
  } cases[] = {{"append", {'x', 'a'}, false}, {"overwrite", {'O'}, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << "old line\n";
    TypeLine(path);
    console.Type(c.answer);
    ASSERT_TRUE(OpenReportFile(ReportFile));
    WriteReportLine(ReportFile, false);
    CloseReportFile(ReportFile);
    std::string text = Contents(path);
    EXPECT_EQ(text.rfind("old line\n", 0) == 0, !c.header);
    EXPECT_EQ(text.find("Number ") != std::string::npos, c.header);
    EXPECT_NE(text.find("1      Ann"), std::string::npos);
  }
  for (int different : {int{'d'}, Enter, Esc}) {
    TypeLine(path);
    console.Type({different});
    console.Type({Enter});  // no other name: the dialogue ends
    EXPECT_FALSE(OpenReportFile(ReportFile));
    EXPECT_EQ(ReportFile.file, nullptr);
  }
  EXPECT_EQ(Contents(path).rfind("Number ", 0), 0u);  // not touched by D
}

TEST_F(Report, AnOpenStreamIsKeptWithoutAsking) {
  TypeLine(Path("a.txt"));
  ASSERT_TRUE(OpenReportFile(ReportFile));
  EXPECT_TRUE(OpenReportFile(ReportFile));
  EXPECT_TRUE(console.keys.empty());
}

TEST_F(Report, ANameThatCannotBeCreatedIsToldAndAskedAgain) {
  std::string bad = Path("no/such/dir/r.txt");
  TypeLine(bad);
  // The space answers the message, and the Enter is the empty name that ends the dialogue when it
  // asks again.
  console.TypeAt(clock.Milliseconds() + 500, ' ');  // read while the message is on show
  console.TypeAt(clock.Milliseconds() + 500, Enter);
  EXPECT_FALSE(OpenReportFile(ReportFile));
  // Searched for among the frames already presented, because the new prompt has since replaced the
  // message on row 22.
  const Frame *shown = PresentedWith("Cannot open " + bad + ": No such file or directory");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Attribute(22, 1), 0x04);             // red
  EXPECT_EQ(Row(22, 1, 22), "Enter the File Name : ");  // then the name is asked again
}

// A full disk under the first line: the line is in the file or told, never buffered away.
TEST_F(Report, AWriteErrorIsNotReportedAsWritten) {
  WriteUsers({MakeUser({.name = "Ann"})});
  TBUsers_Dat.Read(1);
  CurrentUser = 1;
  std::string path = Path("full.txt");
  TypeLine(path);
  ASSERT_TRUE(OpenReportFile(ReportFile));
  console.Type({' '});
  PlatformFailCall(PlatformCall::Pwrite, 1, ENOSPC, 1000);
  EXPECT_EQ(WriteReportLine(ReportFile, true), ScreenSearchMenu);
  PlatformClearFaults();
  EXPECT_EQ(ReportFile.file, nullptr);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_NE(Screen().Text().find("Cannot write " + path + ": No space left on device"), std::string::npos)
      << Screen().Text();
}

// A line written at once reaches the file as it is written; what is left for the close
// (its own failure) is still told.
TEST_F(Report, EachLineIsInTheFileAndAFailedCloseIsTold) {
  WriteUsers({MakeUser({.name = "Ann"})});
  TBUsers_Dat.Read(1);
  CurrentUser = 1;
  std::string path = Path("closed.txt");
  TypeLine(path);
  ASSERT_TRUE(OpenReportFile(ReportFile));
  EXPECT_EQ(Contents(path), Header());
  EXPECT_EQ(WriteReportLine(ReportFile, true), ScreenSearchForward);
  EXPECT_EQ(Contents(path).substr(Header().size(), 10), "1      Ann");
  console.Type({' '});
  PlatformFailCall(PlatformCall::Close, 1, EIO);
  EXPECT_FALSE(CloseReportFile(ReportFile));
  PlatformClearFaults();
  EXPECT_EQ(ReportFile.file, nullptr);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_NE(Screen().Text().find("Cannot write " + path + ": Input/output error"), std::string::npos);
  EXPECT_TRUE(CloseReportFile(ReportFile));  // nothing open: nothing to tell
}

// Only a regular file (or /dev/null) is a report: a device is refused at once, with the
// name asked again.
TEST_F(Report, ADeviceIsNoReport) {
  struct Case {
    const char *name;
    bool opens;
  } cases[] = {{"/dev/full", false}, {"/dev/zero", false}, {"/dev/null", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    console.presented.clear();
    TypeLine(c.name);
    console.Type({'o'});  // the device exists: overwrite it
    if (!c.opens) console.Type({' ', Enter});
    EXPECT_EQ(OpenReportFile(ReportFile), c.opens);
    EXPECT_EQ(PresentedWith(std::string("Cannot open ") + c.name + ": Invalid argument") != nullptr, !c.opens);
    EXPECT_TRUE(CloseReportFile(ReportFile));
  }
}
