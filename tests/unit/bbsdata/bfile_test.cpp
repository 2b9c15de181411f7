// The buffered reader: CR/LF and Ctrl-Z folding, block boundaries, long lines, the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes files of chosen bytes to a temporary directory and compares what the buffered reader
// returns for them. Codes collects characters up to the first -1, which it leaves out, then adds
// the results of the extra calls, so each -1 in an expected list is a read after the end; -2 marks
// a file that did not open. The last test also checks the table entries behind the open readers.
std::vector<int> Codes(const std::string &path, size_t extra_calls = 1) {
  std::vector<int> out;
  BFILE *b = bopen(path.c_str());
  if (!b) return {-2};
  for (int c; (c = bgetc(b)) != -1;) out.push_back(c);
  for (size_t i = 0; i < extra_calls; ++i) out.push_back(bgetc(b));  // stays at the end
  bclose(b);
  return out;
}

// For ASCII text only: where char is signed, bytes above 127 would turn negative, unlike bgetc's
// codes.
std::vector<int> Of(const std::string &text) { return std::vector<int>(text.begin(), text.end()); }

}  // namespace

TEST(BufferedReader, FoldsLineEndsAndStopsAtCtrlZ) {
  TempDir dir;
  // With 4095 bytes in front, the first CR is the last byte of one block and the second starts the
  // next.
  std::string edge(4095, 'x');
  struct Case {
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"A\r\nB\rC\x1A"
       "D",
       {65, 10, 66, 13, 67, -1, -1}},
      {"A\r", {65, 13, -1, -1}},
      {"\r\r\n", {10, -1, -1}},
      {"\r\rX", {13, 13, 'X', -1, -1}},
      {"\r\x1A\r\n", {13, -1, -1}},
      {"", {-1, -1}},
      {"\xFF\x80", {255, 128, -1, -1}},
  };
  for (const Case &c : cases) {
    std::vector<int> got = Codes(dir.Write("t", c.bytes), 2);
    EXPECT_EQ(got, c.codes) << testing::PrintToString(c.bytes);
  }
  // Runs of CRs across the 4096-byte block boundary, and a run far longer than a block.
  std::vector<int> want = Of(edge);
  want.insert(want.end(), {13, 13, 'Y', -1});
  EXPECT_EQ(Codes(dir.Write("t", edge + "\r\rY")), want);
  want = Of(edge);
  want.insert(want.end(), {10, 'Z', -1});
  EXPECT_EQ(Codes(dir.Write("t", edge + "\r\r\nZ")), want);
  std::vector<int> many(100000, 13);
  many.insert(many.end(), {'Q', -1});
  EXPECT_EQ(Codes(dir.Write("t", std::string(100000, '\r') + "Q")), many);
}

TEST(BufferedReader, ReadsLinesInPiecesOfAtMostNMinus1) {
  TempDir dir;
  BFILE *b = bopen(dir.Write("t", std::string(20, 'a') + "\r\nlast").c_str());
  ASSERT_NE(b, nullptr);
  char line[32];
  std::vector<std::string> lines;
  while (bgets(line, 10, b)) lines.push_back(line);
  // A size of 10 leaves 9 characters and the terminator, so 20 letters come as 9, 9 and 2, the
  // last piece with the folded line end.
  EXPECT_EQ(lines, (std::vector<std::string>{"aaaaaaaaa", "aaaaaaaaa", "aa\n", "last"}));
  EXPECT_EQ(bgets(line, 10, b), nullptr);
  bclose(b);
}

TEST(BufferedReader, KeepsAtMost20OpenAndRefusesMissingFiles) {
  TempDir dir;
  std::string path = dir.Write("t", "x");
  std::vector<BFILE *> open;
  for (int i = 0; i < 20; ++i) {
    open.push_back(bopen(path.c_str()));
    ASSERT_NE(open.back(), nullptr) << i;
  }
  EXPECT_EQ(bopen(path.c_str()), nullptr);
  bclose(open[7]);
  BFILE *again = bopen(path.c_str());
  EXPECT_NE(again, nullptr);
  // The other 19 entries are still in use, so the new reader has to take the freed one.
  EXPECT_EQ(BFileTable[7].File, again);
  bcloseall();
  for (const BFILETABLEENTRY &entry : BFileTable) EXPECT_EQ(entry.InUse, 0);
  // Tried after bcloseall, so a full table cannot be the reason for the null.
  EXPECT_EQ(bopen(dir.Path("missing").c_str()), nullptr);
}
