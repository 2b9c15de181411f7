// The user record files: where the named fields lie in the file, the write rules, the
// matrix record numbers, and the three files opened under node 1's main directory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bbsdata/users.h"
#include "tests/support/error_capture.h"
#include "tests/support/temp_dir.h"

namespace {

struct UserFiles : ::testing::Test {
  void SetUp() override {
    // The path is in DOS form with BBS in capitals, while the directory on disk is bbs/mwork, so
    // every Open here also depends on the drive letter and the case being mapped.
    snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "C:%s\\BBS\\", dir.path.c_str());
    // The empty file is there only so that the directory exists before the tests open files in it.
    dir.Write("bbs/mwork/keep", "");
  }
  // The three files and the directory name are globals; resetting them keeps one test's directory
  // from reaching the next.
  void TearDown() override {
    TBUsers_Dat.Close();
    TBUsers_Spm.Close();
    TBUsers_Spf.Close();
    TBNode1sMainDirectory[0] = '\0';
  }
  TempDir dir;
  ErrorCapture errors;
};

// Takes the length explicitly, so zero bytes stay in the comparison.
std::string Bytes(const void *p, size_t n) { return std::string(static_cast<const char *>(p), n); }

}  // namespace

// Each case sets one field in a zeroed record, writes it as record 2 and looks for the bytes in
// the file itself. Record 2 starts at 1024, so Alias, at 61, is expected at 1085.
TEST_F(UserFiles, NamedFieldsLandAtTheirBytesInUsersDat) {
  struct Case {
    std::function<void(USERSDATA &)> set;
    size_t offset;
    std::string bytes;
  } cases[] = {
      {[](USERSDATA &u) { memset(u.Name, 'N', 60); }, 0, std::string(60, 'N') + '\0'},
      {[](USERSDATA &u) { strcpy(u.Alias, "Al"); }, 61, std::string("Al\0", 3)},
      {[](USERSDATA &u) { strcpy(u.PhoneNumber, "555-123-4567"); }, 324, "555-123-4567"},
      {[](USERSDATA &u) { strcpy(u.ExpireDate, "12/31/99"); }, 382, std::string("12/31/99\0", 9)},
      {[](USERSDATA &u) { u.SecurityLevel = -2; }, 408, "\xFE\xFF"},
      {[](USERSDATA &u) { u.Protocol = 'Z'; }, 418, std::string("Z\0", 2)},
      {[](USERSDATA &u) { u.FilesToday = 0x0102; }, 428, "\x02\x01"},
      {[](USERSDATA &u) { u.MessagesPosted = 0x01020304; }, 448, "\x04\x03\x02\x01"},
      {[](USERSDATA &u) { u.KbytesToday = -1; }, 452, "\xFF\xFF\xFF\xFF"},
      {[](USERSDATA &u) { SetBit(u.Flags, USERS_NoWaitingCheck, true); }, 458, "\x80"},
      {[](USERSDATA &u) { SetBit(u.Flags, USERS_DeleteUser, true); }, 458, "\x02"},
  };
  TBUsers_Dat.Open();
  for (const Case &c : cases) {
    // Data keeps the previous case's values. Without this the last case would find 0x82 at 458,
    // both flags together, instead of 0x02.
    memset(&TBUsers_Dat.Data, 0, sizeof TBUsers_Dat.Data);
    c.set(TBUsers_Dat.Data);
    TBUsers_Dat.Write(2);
    std::string file = dir.Read("bbs/mwork/USERS.DAT");
    // Has to stop the test on failure, since substr throws when its start lies beyond the end of a
    // short file.
    ASSERT_EQ(file.size(), 2048u);
    EXPECT_EQ(file.substr(1024 + c.offset, c.bytes.size()), c.bytes) << c.offset;
  }
  // Relies on the DeleteUser case being the last in the table, as that is what record 2 still
  // holds.
  TBUsers_Dat.Read(2);
  EXPECT_TRUE(GetBit(TBUsers_Dat.Data.Flags, USERS_DeleteUser));
  EXPECT_FALSE(GetBit(TBUsers_Dat.Data.Flags, USERS_LockedOut));
}

TEST_F(UserFiles, WriteRulesZeroOnlyTheReservedBitsAndBytes) {
  USERSDATA user;
  memset(&user, 0xFF, sizeof user);
  ApplyWriteRule(user);
  std::string bytes = Bytes(&user, sizeof user);
  EXPECT_EQ(bytes.substr(0, 459), std::string(459, '\xFF')) << "fields, not-used stretches, bits 0-9";
  // Bits 8 and 9 are the last ones in use, so only the two lowest bits of the second flag byte
  // survive.
  EXPECT_EQ(bytes[459], '\x03');
  EXPECT_EQ(bytes.substr(460), std::string(1024 - 460, '\0'));

  USERSSUPMESSAGES spm;
  memset(&spm, 0xFF, sizeof spm);
  ApplyWriteRule(spm);
  // Thirteen bytes in all, the last keeping bits 0 and 1; a struct of another size would fail here
  // too.
  EXPECT_EQ(Bytes(&spm, sizeof spm), std::string(12, '\xFF') + '\x03');

  USERSSUPFILES spf;
  memset(&spf, 0xFF, sizeof spf);
  ApplyWriteRule(spf);
  EXPECT_EQ(Bytes(&spf, sizeof spf), "\x01");
}

// The number is (user - 1) * count + item, starting at 1: user 3, item 1 of 25 gives 2 * 25 + 1 =
// 51. User 65535 with 2 items gives 65534 * 2 + 1 = 131069, which a signed 16-bit user number
// would get wrong.
TEST(UserRecordNumbers, AreRowsOfUsersByConferencesOrAreas) {
  struct Case {
    int32_t (*record)(uint16_t, int16_t, int16_t);
    uint16_t user;
    int16_t item, count;
    int32_t number;
  } cases[] = {
      {UsersSpmRecord, 3, 1, 25, 51},  // byte offset 650
      {UsersSpmRecord, 1, 25, 25, 25},
      {UsersSpfRecord, 1, 10, 10, 10},              // byte offset 9
      {UsersSpfRecord, 65535, 1, 2, 131069},        // the user number counts as unsigned
      {UsersSpmRecord, 40000, 300, 300, 12000000},  // no 16-bit overflow
  };
  for (const Case &c : cases) EXPECT_EQ(c.record(c.user, c.item, c.count), c.number) << c.user;
  EXPECT_EQ((UsersSpmRecord(3, 1, 25) - 1) * 13, 650);
}

TEST_F(UserFiles, OpenUnderNode1sMworkAndCountWholeUsers) {
  // 3000 bytes are two records of 1024 and 952 left over. The lower-case names have to be found
  // and kept, whereas the missing USERS.SPF is created in capitals.
  dir.Write("bbs/mwork/users.dat", std::string(3000, 'u'));
  dir.Write("bbs/mwork/users.spm", std::string(13 * 4, '\x01'));
  TBUsers_Dat.Open();
  TBUsers_Spm.Open();
  TBUsers_Spf.Open();
  // The names as on disk, where the sysop will look for them.
  EXPECT_EQ(TBUsers_Dat.FileName, dir.path + "/bbs/mwork/users.dat");
  EXPECT_EQ(TBUsers_Spm.FileName, dir.path + "/bbs/mwork/users.spm");
  EXPECT_EQ(TBUsers_Dat.Length(), 2) << "the partial third record is not a user";
  EXPECT_EQ(TBUsers_Spm.Length(), 4);
  EXPECT_EQ(TBUsers_Spf.Length(), 0);
  EXPECT_TRUE(dir.Exists("bbs/mwork/USERS.SPF")) << "created empty";
  // A conference added since the file was extended: no access, not queued, none waiting.
  TBUsers_Spm.Read(9);
  // Record 9 lies beyond the four in the file, so the read has to give zeros, and the check at the
  // end shows that it reports no error.
  EXPECT_EQ(Bytes(&TBUsers_Spm.Data, 13), std::string(13, '\0'));
  TBUsers_Spm.Data.WaitingMessages = 1;
  ApplyWriteRule(TBUsers_Spm.Data);
  // Writing past the end extends the file from 4 records to 9, so records 5 to 8 come into being
  // as well.
  TBUsers_Spm.Write(9);
  EXPECT_EQ(TBUsers_Spm.Length(), 9);
  EXPECT_TRUE(errors.messages.empty());
}

TEST_F(UserFiles, ADirectoryTooLongIsRefusedNotCut) {
  // 3 + 70 + 1 characters of directory and 15 of MWORK\USERS.DAT make 89, over the limit of 80.
  snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "C:\\%s\\", std::string(70, 'B').c_str());
  TBUsers_Dat.Open();
  // The file has to stay closed, as a shortened path could name a different file.
  EXPECT_EQ(TBUsers_Dat.IsOpen, 0);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0],
            "Path longer than 80 characters: " + std::string(TBNode1sMainDirectory) + "MWORK\\USERS.DAT");
}
