// System and node records: the byte images a new installation gets, the write rules of
// every record type with reserved parts, and TBInitialize's counts and its refusal of a
// SYSDAT1.DAT without record 1.
#include <gtest/gtest.h>

#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/node.h"
#include "bbsdata/sysdat.h"
#include "tests/support/error_capture.h"
#include "tests/unit/bbsdata/bbs_dir.h"

namespace {

// One patch laid over an image that is otherwise zero.
struct Put {
  size_t offset;
  std::string bytes;  // a text with its terminator, or raw little-endian bytes
};

// Starts from zeros, so a byte that no put names is expected to be zero, and comparing whole
// images also catches stray writes. Each put has to end within size, because the copy does not
// check it.
std::vector<uint8_t> Image(size_t size, const std::vector<Put> &puts) {
  std::vector<uint8_t> image(size, 0);
  for (const Put &put : puts) std::memcpy(image.data() + put.offset, put.bytes.data(), put.bytes.size());
  return image;
}

std::string Text(const char *text) { return std::string(text) + '\0'; }
// Low byte first, so 60 becomes 3C 00. The braces build a string of exactly two characters, which
// keeps a zero byte that a C string would end at.
std::string Int16(int16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Low half first: 2400 is 0x0960 and becomes 60 09 00 00.
std::string Int32(int32_t v) { return Int16(static_cast<int16_t>(v)) + Int16(static_cast<int16_t>(v >> 16)); }

// Only the node count at 1427 varies between the tests. The flag bytes start at 1461, where 0x19
// means that bits 0, 3 and 4 are set.
std::vector<Put> Sysdat1Defaults(int16_t nodes) {
  return {{81, Text("Unnamed BBS")},
          {122, Text("Joe Sysop")},
          {183, Text("ZIP")},
          {203, Text("SCAN.EXE %F /ALL /NOMEM")},
          {284, Text("PKZIP.EXE -a -ex %F")},
          {365, Text("PKUNZIP.EXE -o %F")},
          {446, Text("ARJ.EXE a %F")},
          {527, Text("ARJ.EXE e %F")},
          {608, Text("LHA.EXE a /m %F")},
          {689, Text("LHA.EXE e %F")},
          {770, Text("PAK.EXE a /c %F")},
          {851, Text("PAK.EXE e %F")},
          {932, Text("PAK.EXE a %F")},
          {1013, Text("PAK.EXE e %F")},
          {1094, Text("PKZIP.EXE -a -ex %F")},
          {1175, Text("PKUNZIP.EXE -o %F")},
          {1256, Text("RAR.EXE a %F")},
          {1337, Text("RAR.EXE e %F")},
          {1418, Text("01/01/90")},
          {1427, Int16(nodes)},
          {1437, Int16(60)},
          {1439, Int16(5)},
          {1441, Int16(60)},
          {1443, Int16(100)},
          {1445, Int16(10)},
          {1447, Int16(60)},
          {1449, Int16(1)},
          {1461, "\x19"}};
}

// The data files are globals that outlive a test, so they are closed here, while the directory
// member still exists.
struct SysdatTest : ::testing::Test {
  BbsDir bbs;
  void TearDown() override {
    TBSysDat1_Dat.Close();
    TBMconf_Dat.Close();
  }
};

TEST_F(SysdatTest, Sysdat1InitializeWritesTheDefaultsOnceOnly) {
  TBSysDat1_Dat.Initialize();
  EXPECT_EQ(bbs.Bytes("SYSDAT1.DAT"), Image(4096, Sysdat1Defaults(0)));

  // One altered byte is enough: if the second call wrote the defaults again, the 'U' of "Unnamed
  // BBS" would be back at 81.
  std::vector<uint8_t> changed = bbs.Bytes("SYSDAT1.DAT");
  changed[81] = 'X';
  bbs.SetBytes("SYSDAT1.DAT", changed);
  TBSysDat1_Dat.Initialize();
  EXPECT_EQ(bbs.Bytes("SYSDAT1.DAT"), changed);
}

TEST_F(SysdatTest, Sysdat2InitializeAppendsOneBackslashWhateverTheDirectoryEndsWith) {
  std::string dir = bbs.root.string();
  for (const std::string &given : {dir, dir + "\\"}) {
    // Each turn has to start without the file, or the second could find the first one's record.
    std::filesystem::remove(bbs.Path("SYSDAT2.DAT"));
    std::snprintf(TBNodesMainDirectory, sizeof TBNodesMainDirectory, "%s", given.c_str());
    TBSysDat2_Dat.Initialize();
    // The backslash is added without a look at the last character, so the second directory is
    // expected to end in two.
    EXPECT_EQ(bbs.Bytes("SYSDAT2.DAT"), Image(256, {{0, Text((given + "\\").c_str())}})) << given;
  }
}

TEST_F(SysdatTest, NodeInitializeNumbersTheNodeAfterThoseCounted) {
  TBSysDat1_Dat.Initialize();
  std::vector<uint8_t> sysdat1 = bbs.Bytes("SYSDAT1.DAT");
  // The low byte of the 16-bit node count; the high byte is already zero from the defaults.
  sysdat1[1427] = 3;
  bbs.SetBytes("SYSDAT1.DAT", sysdat1);

  TBNode_Dat.Initialize();
  // The count goes from 3 to 4, the new node takes 4 as its number at 159 of its own record, and
  // the other defaults stay as they were.
  EXPECT_EQ(bbs.Bytes("SYSDAT1.DAT"), Image(4096, Sysdat1Defaults(4)));
  // The ^M in these texts is two characters, a caret and an M, not a carriage return.
  EXPECT_EQ(bbs.Bytes("NODE.DAT"), Image(4096, {{0, Text("ATS0=0Q0E0M0V1H0S2=43X1^M")},
                                                {81, Text("ARQ")},
                                                {86, Text("ATZ^M")},
                                                {102, Text("ATA^M")},
                                                {118, Text("ATH0^M")},
                                                {134, Text("ATH1^M")},
                                                {150, Text("01/01/90")},
                                                {159, Int16(4)},
                                                {161, Int16(1)},
                                                {163, Int16(5)},
                                                {165, Int16(1)},
                                                {169, Int16(3)},
                                                {175, Int32(2400)},
                                                {179, "\x20"}}));
}

// Each write rule clears exactly the reserved bits and bytes of its record: a record of
// all ones keeps every other bit.
template <typename T>
std::vector<uint8_t> AfterWriteRule() {
  T record;
  std::memset(&record, 0xFF, sizeof record);
  ApplyWriteRule(record);
  // Sized from the struct, so the comparison also fails if a record is not exactly as long as the
  // expected image.
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// Clears bits first_bit to 79 of the ten flag bytes, counted from the lowest bit of the first
// byte, then everything from tail on. With flags at 1461 and first_bit 19, byte 1463 keeps its
// bits 0 to 2 (0x07), bytes 1464 to 1470 become zero, and tail 1471 follows directly.
std::vector<uint8_t> OnesExcept(size_t size, size_t flags, int first_bit, size_t tail) {
  std::vector<uint8_t> bytes(size, 0xFF);
  for (int bit = first_bit; bit < 80; ++bit) bytes[flags + bit / 8] &= static_cast<uint8_t>(~(1 << (bit % 8)));
  std::fill(bytes.begin() + static_cast<long>(tail), bytes.end(), 0);
  return bytes;
}

TEST(WriteRules, ClearOnlyTheReservedBitsAndBytes) {
  EXPECT_EQ(AfterWriteRule<SYSDAT1DATA>(), OnesExcept(4096, 1461, 19, 1471));
  EXPECT_EQ(AfterWriteRule<NODEDATA>(), OnesExcept(4096, 179, 11, 189));
  EXPECT_EQ(AfterWriteRule<MCONFDATA>(), OnesExcept(1024, 53, 8, 63));
  EXPECT_EQ(AfterWriteRule<MHDRDATA>(), OnesExcept(1024, 319, 8, 329));
  // This record has no flag bits to keep: the 81 bytes of the path stay and the rest is cleared.
  std::vector<uint8_t> sysdat2(256, 0xFF);
  std::fill(sysdat2.begin() + 81, sysdat2.end(), 0);
  EXPECT_EQ(AfterWriteRule<SYSDAT2DATA>(), sysdat2);
}

TEST_F(SysdatTest, InitializeCountsWholeConferenceAndAreaRecords) {
  TBSysDat1_Dat.Initialize();
  // The extra 100 bytes are less than one 1024-byte record, so the count has to round down to 25.
  std::vector<uint8_t> mconf(25 * sizeof(MCONFDATA) + 100, 0);  // a partial last record
  bbs.SetBytes("MWORK/MCONF.DAT", mconf);
  bbs.SetBytes("MWORK/FAREA.DAT", {});
  TBInitialize();
  EXPECT_EQ(TBNumberOfMessageAreas, 25);
  EXPECT_EQ(TBNumberOfFileAreas, 0);
  // Shows that TBInitialize also leaves record 1 in Data, not just the counts.
  EXPECT_STREQ(TBSysDat1_Dat.Data.SysopName, "Joe Sysop");
  CloseDataFiles();
}

TEST_F(SysdatTest, InitializeWithoutSysdat1RecordReportsTheCorruptFile) {
  ErrorCapture errors;
  // Sysdat1's Initialize is deliberately not called first, so there is no record 1 to read.
  // Comparing the whole vector also demands that this is the only message.
  TBInitialize();
  EXPECT_EQ(errors.messages, std::vector<std::string>{std::string("Possibly Corrupted Data File: ") +
                                                      bbs.root.string() + "/SYSDAT1.DAT"});
  CloseDataFiles();
}

}  // namespace
