// DATAFILE<T>: create-on-open, upper-cased names resolved against lower-case files, record
// offsets, Length with a partial record, CheckIt, the reopen-and-retry of failing
// transfers and how it ends, refused record numbers, ZeroBits, the error routine.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bbsdata/datafile.h"
#include "platform/files.h"
#include "platform/stdout.h"
#include "platform/syscalls.h"
#include "tests/support/error_capture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

struct RECORD100 {
  char Bytes[100];
};
struct RECORD4096 {
  char Bytes[4096];
};

struct DataFile : ::testing::Test {
  void SetUp() override {
    PlatformClearFaults();
    IsShare = 1;
  }
  void TearDown() override {
    PlatformClearFaults();
    IsShare = 0;
  }
  FakeClock clock;
  TempDir dir;
  ErrorCapture errors;
};

std::string Filled(size_t n, char c) { return std::string(n, c); }

}  // namespace

TEST_F(DataFile, CreatesAMissingFileAndStoresItsNameAsOnDisk) {
  dir.Write("bbs/mwork/keep", "");
  DATAFILE<RECORD100> file;
  std::string path = dir.path + "\\bbs\\MWORK\\MCONF.DAT";
  file.Open(path.c_str());
  ASSERT_EQ(file.IsOpen, 1);
  // The directories are matched to the lower-case ones; the new file gets the name as
  // opened; the messages name the file as it is on disk.
  EXPECT_EQ(file.FileName, dir.path + "/bbs/mwork/MCONF.DAT");
  EXPECT_TRUE(dir.Exists("bbs/mwork/MCONF.DAT"));
  EXPECT_EQ(file.Length(), 0);
  file.CheckIt(1);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "Possibly Corrupted Data File: " + std::string(file.FileName));
  file.CheckIt(0);
  EXPECT_EQ(errors.messages.size(), 1u);
}

TEST_F(DataFile, OpensAnExistingLowerCaseFileThroughItsUpperCaseName) {
  dir.Write("mwork/users.dat", Filled(100, 'a') + Filled(100, 'b'));
  DATAFILE<RECORD100> file;
  file.Open((dir.path + "/MWORK/USERS.DAT").c_str());
  ASSERT_EQ(file.Length(), 2);
  file.Read(2);
  EXPECT_EQ(std::string(file.Data.Bytes, 100), Filled(100, 'b'));
  EXPECT_FALSE(dir.Exists("MWORK"));
  // Open on an open object closes the old stream first; Close twice is harmless.
  int64_t closes = PlatformCallCount(PlatformCall::Close);
  file.Open((dir.path + "/mwork/users.dat").c_str());
  EXPECT_EQ(PlatformCallCount(PlatformCall::Close), closes + 1);
  file.Close();
  file.Close();
  EXPECT_EQ(PlatformCallCount(PlatformCall::Close), closes + 2);
  EXPECT_EQ(file.IsOpen, 0);
  EXPECT_EQ(file.Length(), 0);
  file.Data.Bytes[0] = 'k';
  file.Read(1);
  EXPECT_EQ(file.Data.Bytes[0], 'k') << "a closed object keeps its buffer";
}

TEST_F(DataFile, CountsWholeRecordsAndPlacesRecordNAtNMinus1TimesTheSize) {
  struct Case {
    size_t bytes;
    int32_t records;
  } lengths[] = {{0, 0}, {1000, 0}, {4096, 1}, {4097, 1}, {8192 + 4000, 2}};
  for (const Case &c : lengths) {
    dir.Write("f", Filled(c.bytes, 'x'));
    DATAFILE<RECORD4096> file;
    file.Open(dir.Path("f").c_str());
    EXPECT_EQ(file.Length(), c.records) << c.bytes;
  }
  dir.Write("f", "");
  DATAFILE<RECORD4096> file;
  file.Open(dir.Path("f").c_str());
  for (char c : {'1', '2', '3'}) {
    memset(file.Data.Bytes, c, sizeof file.Data.Bytes);
    file.Write(file.Length() + 1);
  }
  EXPECT_EQ(file.Length(), 3);
  std::string bytes = dir.Read("f");
  EXPECT_EQ(bytes.size(), 3u * 4096);
  EXPECT_EQ(bytes[8192], '3');
  EXPECT_EQ(bytes[8191], '2');
  file.Read(1);
  EXPECT_EQ(file.Data.Bytes[4095], '1');
  // A record past the end reads as zeros; a gap write extends the file.
  file.Read(5);
  EXPECT_EQ(std::string(file.Data.Bytes, 4096), std::string(4096, '\0'));
  memset(file.Data.Bytes, '5', sizeof file.Data.Bytes);
  file.Write(5);
  EXPECT_EQ(file.Length(), 5);
  EXPECT_TRUE(errors.messages.empty());
  EXPECT_EQ(clock.waited_ms, 0);
}

TEST_F(DataFile, RefusesRecordNumbersBelowOneWithoutTouchingTheFile) {
  dir.Write("f", Filled(200, 'x'));
  DATAFILE<RECORD100> file;
  file.Open(dir.Path("f").c_str());
  memset(file.Data.Bytes, 'k', sizeof file.Data.Bytes);
  PlatformClearFaults();
  for (int32_t n : {0, -1, INT32_MIN}) {
    file.Read(n);
    file.Write(n);
  }
  file.Write(INT32_MAX);  // beyond any 32-bit offset
  EXPECT_EQ(PlatformCallCount(PlatformCall::Pread) + PlatformCallCount(PlatformCall::Pwrite) +
                PlatformCallCount(PlatformCall::Lock),
            0);
  EXPECT_EQ(file.Data.Bytes[0], 'k');
  EXPECT_EQ(dir.Read("f"), Filled(200, 'x'));
  EXPECT_TRUE(errors.messages.empty());

  // A refused record in a TBLeaveLocked pairing ends the pairing: the reads after it
  // lock and unlock as always, so another open can take record 1 after reading it.
  int other = PlatformOpenFile(dir.Path("f").c_str(), PlatformOpenRead | PlatformOpenWrite, kPlatformDenyNone);
  ASSERT_GE(other, 0);
  for (int32_t n : {0, INT32_MAX}) {
    SCOPED_TRACE(n);
    TBLeaveLocked = 1;
    file.Read(n);
    EXPECT_EQ(TBLeaveLocked, 0);
    file.Read(1);
    EXPECT_TRUE(PlatformLockRange(other, 0, 100)) << "record 1 was left locked";
    PlatformUnlockRange(other, 0, 100);
    TBLeaveLocked = 1;
    file.Write(n);
    EXPECT_EQ(TBLeaveLocked, 0);
  }
  PlatformCloseFile(other);
  EXPECT_FALSE(RecordInReach(0, 100));
  EXPECT_TRUE(RecordInReach(INT32_MAX / 100, 100));
  EXPECT_FALSE(RecordInReach(INT32_MAX / 100 + 1, 100));
}

TEST_F(DataFile, RetriesAFailingTransferThroughReopenAndReportsOneThatPersists) {
  dir.Write("f", Filled(100, 'a') + Filled(100, 'b') + Filled(50, 'c'));
  DATAFILE<RECORD100> file;
  file.Open(dir.Path("f").c_str());
  std::string name = file.FileName;
  // Transient: an I/O error on the first read, a short write, a full disk once.
  PlatformFailCall(PlatformCall::Pread, 1, EIO);
  file.Read(2);
  EXPECT_EQ(std::string(file.Data.Bytes, 100), Filled(100, 'b'));
  EXPECT_EQ(clock.waited_ms, 1000) << "one pause before the reopen";
  memset(file.Data.Bytes, 'w', 100);
  PlatformShortCall(PlatformCall::Pwrite, 1, 30);
  file.Write(1);
  PlatformFailCall(PlatformCall::Pwrite, 1, ENOSPC);
  file.Write(1);
  EXPECT_EQ(dir.Read("f").substr(0, 100), Filled(100, 'w'));
  EXPECT_TRUE(errors.messages.empty());
  // Persistent: reported with the record and the file after three reopens.
  struct Case {
    bool write;
    int32_t record;
    PlatformCall call;
    int error;
    std::string message;
  } cases[] = {
      {false, 1, PlatformCall::Pread, EIO, "Unable to read record 1 of " + name + " (Input/output error)"},
      {true, 2, PlatformCall::Pwrite, ENOSPC, "Unable to write record 2 of " + name + " (No space left on device)"},
      // The file ends inside record 3 (250 bytes): never a crash or a loop.
      {false, 3, PlatformCall::Count, 0, "Unable to read record 3 of " + name + " (the file ends inside the record)"},
  };
  for (const Case &c : cases) {
    errors.messages.clear();
    clock.waited_ms = 0;
    if (c.call != PlatformCall::Count) PlatformFailCall(c.call, 1, c.error, 1000);
    if (c.write) file.Write(c.record);
    else file.Read(c.record);
    PlatformClearFaults();
    ASSERT_EQ(errors.messages.size(), 1u) << c.message;
    EXPECT_EQ(errors.messages[0], c.message);
    EXPECT_EQ(clock.waited_ms, 3000);
    EXPECT_EQ(file.IsOpen, 1);
  }
  EXPECT_EQ(dir.Read("f").substr(100), Filled(100, 'b') + Filled(50, 'c'));
}

// A size that cannot be had is no empty file: once, it is asked again after a reopen;
// when it keeps failing the file is reported and closed, and an append at Length() + 1
// then writes nothing instead of overwriting record 1. A read that fails where the size
// is not known either is no read past the end: it is never taken for a record of zeros.
TEST_F(DataFile, ASizeThatCannotBeHadIsNeverTakenForAnEmptyFile) {
  dir.Write("f", Filled(100, 'a') + Filled(100, 'b'));
  DATAFILE<RECORD100> file;
  file.Open(dir.Path("f").c_str());
  std::string name = file.FileName;
  PlatformFailCall(PlatformCall::Fstat, 1, EIO);
  EXPECT_EQ(file.Length(), 2);
  EXPECT_TRUE(errors.messages.empty());

  PlatformFailCall(PlatformCall::Pread, 1, EIO, 1000);
  PlatformFailCall(PlatformCall::Fstat, 1, EIO, 1000);
  memset(file.Data.Bytes, 'k', 100);
  file.Read(2);
  EXPECT_NE(std::string(file.Data.Bytes, 100), Filled(100, '\0'));
  PlatformClearFaults();
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "Unable to read record 2 of " + name + " (Input/output error)");

  errors.messages.clear();
  file.Open(dir.Path("f").c_str());
  PlatformFailCall(PlatformCall::Fstat, 1, EIO, 1000);
  int32_t length = file.Length();
  PlatformClearFaults();
  EXPECT_EQ(length, 0);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "Unable to find the length of " + name + " (Input/output error)");
  EXPECT_EQ(file.IsOpen, 0);
  memset(file.Data.Bytes, 'z', 100);
  file.Write(length + 1);
  EXPECT_EQ(dir.Read("f"), Filled(100, 'a') + Filled(100, 'b'));
}

TEST_F(DataFile, ReportsWhatCannotBeOpenedAndLeavesTheObjectClosed) {
  dir.Write("sub/keep", "");
  dir.Write("Bbs/MWORK/USERS.DAT", "");
  dir.Write("bBs/MWORK/USERS.DAT", "");
  std::string too_long = "C:\\" + std::string(70, 'D') + "\\USERS.DAT";
  struct Case {
    std::string path, message;
  } cases[] = {
      // Shown as found on disk, and as written where nothing was found.
      {dir.path + "/SUB", "Unable to open: " + dir.path + "/sub"},
      {dir.path + "/Missing\\X.dat", "Unable to open: " + dir.path + "/Missing/X.dat"},
      {too_long, "Path longer than 80 characters: " + too_long},
      {dir.path + "/bbs\\MWORK\\USERS.DAT", "Unable to open: " + dir.path + "/bbs/MWORK/USERS.DAT" + " (it matches " +
                                                dir.path + "/Bbs and " + dir.path +
                                                "/bBs, which differ only in case: rename all but one)"},
  };
  for (const Case &c : cases) {
    errors.messages.clear();
    DATAFILE<RECORD100> file;
    file.Open(c.path.c_str());
    EXPECT_EQ(file.IsOpen, 0);
    ASSERT_EQ(errors.messages.size(), 1u) << c.path;
    EXPECT_EQ(errors.messages[0], c.message);
    file.Read(1);
    file.Write(1);
    file.CheckIt(1);
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(errors.messages.size(), 1u);
  }
  EXPECT_FALSE(dir.Exists("SUB/KEEP") && dir.Exists("MISSING"));
  EXPECT_EQ(clock.waited_ms, 0);
}

TEST_F(DataFile, ExitHookRunsFirstAndNoDescriptorIsClosedTwice) {
  dir.Write("f", Filled(100, 'x'));
  PlatformClearFaults();
  {
    DATAFILE<RECORD100> file;
    file.Open(dir.Path("f").c_str());
    fscloseall();
    EXPECT_EQ(PlatformCallCount(PlatformCall::Close), 1);
    EXPECT_EQ(file.IsOpen, 1);
  }
  EXPECT_EQ(PlatformCallCount(PlatformCall::Close), 1);
}

TEST(ZeroBits, ClearsBitsFromFirstToTheEndOfTheArrayOnly) {
  struct Case {
    int16_t first, bytes;
    std::vector<uint8_t> after;  // of 11 bytes of 0xFF
  } cases[] = {
      {19, 10, {0xFF, 0xFF, 0x07, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
      {10, 10, {0xFF, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
      {0, 2, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {2, 1, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {10, 1, std::vector<uint8_t>(11, 0xFF)},  // first >= 8 * bytes: nothing
      {8, 1, std::vector<uint8_t>(11, 0xFF)},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bits(11, 0xFF);
    ZeroBits(bits.data(), c.first, c.bytes);
    EXPECT_EQ(bits, c.after) << c.first << "," << c.bytes;
  }
}

TEST(DefaultErrorRoutine, PrintsTheMessageAsFormattedAndExitsWithStatus1) {
  auto run = [] {
    SetStdOutSink([](const char *text, size_t length) { fwrite(text, 1, length, stderr); });
    DefaultErrorRoutine("Unable to open: %s", "C:\\BBS\\X.DAT");
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "^Unable to open: C:\\\\BBS\\\\X\\.DAT$");
}
