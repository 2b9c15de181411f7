// The DOS text-mode reader: line ends, the Ctrl-Z mark, block boundaries, DOS paths, files
// that cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/textfile.h"
#include "tests/support/temp_dir.h"

namespace {
std::vector<int> ReadAll(const std::string &name) {
  PlatformTextFile file;
  std::vector<int> out;
  if (!TextFileOpen(file, name.c_str())) return {-2};
  for (int c; (c = TextFileGetc(file)) != -1;) out.push_back(c);
  out.push_back(TextFileGetc(file));  // stays at the end
  TextFileClose(file);
  return out;
}

std::vector<int> Codes(const std::string &text) {
  std::vector<int> out(text.begin(), text.end());
  for (int &c : out) c &= 0xFF;
  out.push_back(-1);
  return out;
}
}  // namespace

TEST(TextFile, FoldsLineEndsAndStopsAtCtrlZ) {
  struct Case {
    std::string bytes, expected;
  } cases[] = {
      {"A\r\nB\rC\x1a"
       "D",
       "A\nB\rC"},
      {"line\r", "line\r"},    // a CR as the last byte stays a CR
      {"a\r\r\nb", "a\r\nb"},  // only the CR before the LF goes
      {"x\r\x1a\r\n", "x\r"},  // a CR just before the mark
      {std::string("n\0ul\n\xfe\xff", 7), std::string("n\0ul\n\xfe\xff", 7)},
      {"no final newline", "no final newline"},
      {"", ""},
  };
  TempDir dir;
  for (const Case &c : cases) {
    EXPECT_EQ(ReadAll(dir.Write("f.txt", c.bytes)), Codes(c.expected)) << c.bytes;
  }
}

TEST(TextFile, LineEndAcrossABlockBoundary) {
  TempDir dir;
  std::string first(4095, 'a');
  std::string crlf = first + "\r\nb";   // CR is the block's last byte, LF the next block's first
  std::string lone = first + "\rb";     // a lone CR at the boundary keeps the byte after it
  std::string mark = first + "\r\x1a";  // CR at the boundary, then the end mark
  EXPECT_EQ(ReadAll(dir.Write("crlf", crlf)), Codes(first + "\nb"));
  EXPECT_EQ(ReadAll(dir.Write("lone", lone)), Codes(lone));
  EXPECT_EQ(ReadAll(dir.Write("mark", mark)), Codes(first + "\r"));
}

TEST(TextFile, OpensDosPathsAndNotWhatCannotBeRead) {
  TempDir dir;
  dir.Write("text/screen.ans", "hi\r\n");
  EXPECT_EQ(ReadAll(dir.path + "\\TEXT\\SCREEN.ANS"), Codes("hi\n"));
  PlatformTextFile file;
  EXPECT_FALSE(TextFileOpen(file, dir.Path("missing").c_str()));
  EXPECT_FALSE(TextFileOpen(file, dir.path.c_str()));  // a directory
  if (geteuid() != 0) {                                // root reads whatever the permissions say
    std::string locked = dir.Write("locked", "secret");
    chmod(locked.c_str(), 0);
    EXPECT_FALSE(TextFileOpen(file, locked.c_str()));
  }
}
