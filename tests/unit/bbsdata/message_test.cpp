// The message base: header lookups on the example header files, adding messages (text
// bytes, numbering, the counters of sender, recipient and SYSDAT1.DAT), and the waiting
// counts that never go below zero.
#include <gtest/gtest.h>

#include <cerrno>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "platform/syscalls.h"
#include "tests/support/error_capture.h"
#include "tests/support/fake_clock.h"
#include "tests/unit/bbsdata/bbs_dir.h"

namespace {

// The whole record is zeroed first, so a test sets just the two fields the lookups go by and
// leaves no stray bytes in the file it writes.
MHDRDATA Header(int32_t number, int32_t to_hash = 0) {
  MHDRDATA header;
  std::memset(&header, 0, sizeof header);
  header.MessageNumber = number;
  header.ToHash = to_hash;
  return header;
}

// Tests derived from this fixture share its TearDown, so data files opened along the way are
// closed even when an ASSERT ends a test early.
struct MessageTest : ::testing::Test {
  BbsDir bbs;
  void TearDown() override { CloseDataFiles(); }
  // Writes the records before opening conference 1, so the lookups start on the new contents; a
  // test may call it again to swap in another file.
  void Headers(const std::vector<MHDRDATA> &headers) {
    bbs.SetRecords("MWORK/M0001.HDR", headers);
    TBMnnnn_Hdr.Open(1);
  }
};

TEST_F(MessageTest, LookupsOnHeadersNumberedThreeFiveSevenNine) {
  Headers({Header(3), Header(5), Header(7), Header(9)});
  // Both results are record numbers counted from 1, with -1 for none: search wants the exact
  // number, next the first header numbered at or above it.
  struct Case {
    int32_t number;
    int16_t search, next;
  };
  // Asked for 6, Search finds nothing, while GetNext gives record 3, which holds 7. Asked for 10,
  // past the highest number, both give -1.
  for (Case c : {Case{7, 3, 3}, {6, -1, 3}, {10, -1, -1}, {3, 1, 1}, {1, -1, 1}, {9, 4, 4}, {8, -1, 4}}) {
    int16_t next = TBMnnnn_Hdr.GetNext(c.number);
    EXPECT_EQ(next, c.next) << c.number;
    if (next != -1) {
      // Record n holds number 2n + 1, so record 3 must have left 7 in Data. This is checked before
      // Search runs, while Data still comes from GetNext. The + 0 makes a plain value, as
      // EXPECT_EQ takes its arguments by reference.
      EXPECT_EQ(TBMnnnn_Hdr.Data.MessageNumber + 0, 2 * next + 1);  // the found one
    }
    EXPECT_EQ(TBMnnnn_Hdr.Search(c.number), c.search) << c.number;
  }
}

// With the numbers out of order no particular record is promised. What must hold is that the
// result is -1 or at most 5, the number of records, and that a header found is not numbered below
// the one asked for.
TEST_F(MessageTest, GetNextOnAnEmptyOrUnsortedFileStaysInside) {
  Headers({});
  EXPECT_EQ(TBMnnnn_Hdr.GetNext(1), -1);
  EXPECT_EQ(TBMnnnn_Hdr.Search(1), -1);
  Headers({Header(9), Header(2), Header(30), Header(1), Header(4)});
  // Runs from one below the smallest number in the file, 1, to one above the largest, 30.
  for (int32_t number = 0; number <= 31; ++number) {
    int16_t next = TBMnnnn_Hdr.GetNext(number);
    ASSERT_GE(next, -1);
    ASSERT_LE(next, 5);
    if (next != -1) {
      EXPECT_GE(TBMnnnn_Hdr.Data.MessageNumber + 0, number);
    }
  }
}

TEST_F(MessageTest, GetYourNextSelectsTheRecipient) {
  Headers({Header(3, 111), Header(5, 222), Header(7, 333)});
  EXPECT_EQ(TBMnnnn_Hdr.GetYourNext(333, 4), 3);
  EXPECT_EQ(TBMnnnn_Hdr.GetYourNext(222, 4), 2);
  // The header for 111 exists but is numbered 3, below the starting number 4, so it is passed
  // over; 444 matches no header at all.
  EXPECT_EQ(TBMnnnn_Hdr.GetYourNext(111, 4), -1);
  EXPECT_EQ(TBMnnnn_Hdr.GetYourNext(444, 1), -1);
}

// A text file that fails to open for a while is opened again, never created anew over
// the messages it holds.
TEST_F(MessageTest, TheTextFileIsNeverEmptiedOnOpen) {
  // The file holds bytes beforehand, so an open that truncated it would show in the comparison
  // after the close.
  bbs.SetBytes("MWORK/M0003.TXT", {'H', 'i', '\r', 0});
  PlatformFailCall(PlatformCall::Open, 1, EACCES);
  FSFILE *texts = TBOpenMnnnnTxt(3, "TXT");
  ASSERT_NE(texts, nullptr);
  fsclose(texts);
  PlatformClearFaults();
  EXPECT_EQ(bbs.Bytes("MWORK/M0003.TXT"), (std::vector<uint8_t>{'H', 'i', '\r', 0}));
}

// A BBS with 25 conferences and three users, the third one the recipient.
struct PostingTest : MessageTest {
  FakeClock clock{{2026, 3, 7, 9, 5, 0}};
  // The index inserts come after TBInitialize because nothing else in this setup opens the
  // indexes. Users are numbered from 1 in the order of names, matching their records in USERS.DAT.
  void SetUp() override {
    TBSysDat1_Dat.Initialize();
    std::vector<MCONFDATA> conferences(25);
    std::memset(conferences.data(), 0, conferences.size() * sizeof(MCONFDATA));
    // The next message takes the high number plus one, so the first post to conference 1 becomes
    // 42.
    conferences[0].HighMessageNumber = 41;
    conferences[1].HighMessageNumber = 7;
    bbs.SetRecords("MWORK/MCONF.DAT", conferences);
    std::vector<USERSDATA> users(3);
    std::memset(users.data(), 0, users.size() * sizeof(USERSDATA));
    const char *names[3][2] = {{"Joe Sysop", "Boss"}, {"Ann Lee", "Annie"}, {"Bob Ray", "Zed"}};
    TBInitialize();
    for (int i = 0; i < 3; ++i) {
      std::snprintf(users[i].Name, sizeof users[i].Name, "%s", names[i][0]);
      std::snprintf(users[i].Alias, sizeof users[i].Alias, "%s", names[i][1]);
      users[i].MessagesPosted = 10 * (i + 1);
      TBUsers_Idx.Insert(names[i][0], i + 1);
      TBAlias_Idx.Insert(names[i][1], i + 1);
    }
    bbs.SetRecords("MWORK/USERS.DAT", users);
    // USERS.SPM has one record for each user and conference: (user - 1) * 25 + conference. Index
    // 51 is therefore record 52, user 3 in conference 2.
    std::vector<USERSSUPMESSAGES> spm(3 * 25);
    std::memset(spm.data(), 0, spm.size() * sizeof(USERSSUPMESSAGES));
    spm[51].WaitingMessages = 3;
    bbs.SetRecords("MWORK/USERS.SPM", spm);
  }
  int16_t Waiting(int32_t record) { return bbs.Record<USERSSUPMESSAGES>("MWORK/USERS.SPM", record).WaitingMessages; }
};

TEST_F(PostingTest, AddingAMessageAppendsTextAndHeaderAndCountsIt) {
  const char text[] = "Hello\r \rBye\r";  // with its NUL: 13 bytes
  // The sender is found despite the blanks and the case, and the header gets the name as stored in
  // USERS.DAT.
  EXPECT_EQ(AddMessage(1, "  joe SYSOP ", "bob ray", "Welcome", text, sizeof text), 42);
  // An alias as sender still counts for its user, while an unknown recipient does not stop the
  // post and raises no waiting count.
  EXPECT_EQ(AddMessage(1, "Zed", "nobody known", "Again", text, sizeof text), 43);

  std::vector<uint8_t> texts = bbs.Bytes("MWORK/M0001.TXT");
  std::vector<uint8_t> one(text, text + sizeof text);
  std::vector<uint8_t> two = one;
  two.insert(two.end(), one.begin(), one.end());
  EXPECT_EQ(texts, two);

  MHDRDATA first = bbs.Record<MHDRDATA>("MWORK/M0001.HDR", 1);
  EXPECT_STREQ(first.From, "Joe Sysop");
  EXPECT_STREQ(first.To, "Bob Ray");
  EXPECT_STREQ(first.Subject, "Welcome");
  EXPECT_STREQ(first.DateTime, "03/07/26 09:05");
  EXPECT_EQ(first.TextOffset + 0, 0);
  EXPECT_EQ(first.TextLength + 0, 13);
  EXPECT_EQ(first.MessageNumber + 0, 42);
  EXPECT_EQ(first.FromHash + 0, TBHashIt("Joe Sysop"));
  EXPECT_EQ(first.ToHash + 0, TBHashIt("Bob Ray"));
  EXPECT_EQ(first.Flags[0], 0x04);
  MHDRDATA second = bbs.Record<MHDRDATA>("MWORK/M0001.HDR", 2);
  // The second text starts where the first ended, its NUL included, so the offset equals the first
  // length.
  EXPECT_EQ(second.TextOffset + 0, 13);
  EXPECT_EQ(second.MessageNumber + 0, 43);
  EXPECT_EQ(bbs.Bytes("MWORK/M0001.HDR").size(), 2 * sizeof(MHDRDATA));

  EXPECT_EQ(bbs.Record<MCONFDATA>("MWORK/MCONF.DAT", 1).HighMessageNumber + 0, 43);
  EXPECT_EQ(bbs.Record<USERSDATA>("MWORK/USERS.DAT", 1).MessagesPosted + 0, 11);
  EXPECT_EQ(bbs.Record<USERSDATA>("MWORK/USERS.DAT", 3).MessagesPosted + 0, 31);  // Zed's own alias
  EXPECT_EQ(Waiting(51), 1);                                                      // user 3, conference 1
  EXPECT_EQ(bbs.Record<SYSDAT1DATA>("SYSDAT1.DAT", 1).TotalMessages + 0, 2);
}

TEST_F(PostingTest, NothingChangesForAConferenceThatDoesNotExist) {
  const char text[] = "Hi\r";
  // 26 and 0 lie just outside the 25 conferences on either side. Both must be refused before a
  // text file is created or the total is raised.
  EXPECT_EQ(AddMessage(26, "Joe Sysop", "Bob Ray", "Lost", text, sizeof text), 0);
  EXPECT_EQ(AddMessage(0, "Joe Sysop", "Bob Ray", "Lost", text, sizeof text), 0);
  EXPECT_FALSE(std::filesystem::exists(bbs.Path("MWORK/M0026.TXT")));
  EXPECT_EQ(bbs.Record<SYSDAT1DATA>("SYSDAT1.DAT", 1).TotalMessages + 0, 0);
}

TEST_F(PostingTest, AConferenceWhoseNumbersAreUsedUpTakesNoMessage) {
  ErrorCapture errors;
  MCONFDATA conference = bbs.Record<MCONFDATA>("MWORK/MCONF.DAT", 2);
  // One number is left: the first post takes INT32_MAX itself, and another would overflow the
  // signed counter.
  conference.HighMessageNumber = INT32_MAX - 1;
  TBMconf_Dat.Open();
  TBMconf_Dat.Data = conference;
  TBMconf_Dat.Write(2);
  TBMconf_Dat.Close();
  const char text[] = "Hi\r";
  EXPECT_EQ(AddMessage(2, "Joe Sysop", "Bob Ray", "Last", text, sizeof text), INT32_MAX);
  const char *files[] = {"MWORK/MCONF.DAT", "MWORK/M0002.TXT", "MWORK/M0002.HDR",
                         "MWORK/USERS.DAT", "MWORK/USERS.SPM", "SYSDAT1.DAT"};
  // Taken after the last successful post, so the comparison below covers only what the refused one
  // might have changed.
  std::vector<std::vector<uint8_t>> before;
  for (const char *file : files) before.push_back(bbs.Bytes(file));
  EXPECT_TRUE(errors.messages.empty());

  EXPECT_EQ(AddMessage(2, "Joe Sysop", "Bob Ray", "One too many", text, sizeof text), 0);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "Conference 2 has no message numbers left: the message was not posted");
  for (size_t i = 0; i < std::size(files); ++i) EXPECT_EQ(bbs.Bytes(files[i]), before[i]) << files[i];
}

// The text's append fails on a full disk: the message says why, and nothing after the
// text is written (no header may point at a text that is not there).
TEST_F(PostingTest, AFailedTextAppendSaysWhyAndWritesNothingElse) {
  ErrorCapture errors;
  // M0002.TXT is left out because it is the file whose write fails; the others would be written
  // after it.
  const char *files[] = {"MWORK/MCONF.DAT", "MWORK/M0002.HDR", "MWORK/USERS.DAT", "MWORK/USERS.SPM", "SYSDAT1.DAT"};
  std::vector<std::vector<uint8_t>> before;
  for (const char *file : files) before.push_back(bbs.Bytes(file));
  // Armed after the setup and the copies, so the failure meets the post's own first write, the
  // text.
  PlatformFailCall(PlatformCall::Pwrite, 1, ENOSPC);
  const char text[] = "Hi\r";
  EXPECT_EQ(AddMessage(2, "Joe Sysop", "Bob Ray", "Full", text, sizeof text), 0);
  PlatformClearFaults();
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "Unable to write the text of a message to conference 2 (No space left on device)");
  for (size_t i = 0; i < std::size(files); ++i) EXPECT_EQ(bbs.Bytes(files[i]), before[i]) << files[i];
}

TEST_F(PostingTest, AStaleIndexEntryAddsNoUser) {
  // The index leads to user 9, whose waiting record would be (9 - 1) * 25 + 1 = 201 in a file of
  // 75. Writing either record would lengthen its file, which comparing all the bytes reveals.
  TBUsers_Idx.Insert("Gone Away", 9);  // USERS.DAT holds 3 users
  std::vector<uint8_t> users = bbs.Bytes("MWORK/USERS.DAT"), spm = bbs.Bytes("MWORK/USERS.SPM");
  TBUpdateFromAndTo("Gone Away", "Gone Away", 1);
  TBAdjustWaitingMessages("Gone Away", 1, 3);
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.DAT"), users);
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.SPM"), spm);
}

TEST_F(PostingTest, WaitingCountsStayWithinRange) {
  struct Case {
    int16_t start, delta, stored;
  };
  // The sum is held between 0 and 32767: 3 - 5 stores 0, and 32767 + 1 stays at 32767 where a
  // 16-bit wrap would turn negative.
  for (Case c : {Case{3, -5, 0}, {3, 2, 5}, {0, -1, 0}, {32767, 1, 32767}, {32000, -32768, 0}}) {
    // Each case writes its own start value, so no result depends on the case before.
    TBUsers_Spm.Data.WaitingMessages = c.start;
    TBUsers_Spm.Write(52);
    TBAdjustWaitingMessages("BOB RAY", 2, c.delta);
    EXPECT_EQ(Waiting(52), c.stored) << c.start << " " << c.delta;  // (3 - 1) * 25 + 2
  }
  // The last case left 0 here, so an unknown name that changed this record would show.
  TBAdjustWaitingMessages("Nobody", 2, 5);
  EXPECT_EQ(Waiting(52), 0);

  // Adds to conference 2 for all three users, at records 2, 27 and 52, which are 25 apart.
  TBAdjustAllWaitingMessages(2, 4);
  EXPECT_EQ(Waiting(2), 4);
  EXPECT_EQ(Waiting(27), 4);
  EXPECT_EQ(Waiting(52), 4);
  EXPECT_EQ(Waiting(51), 0);  // another conference
}

}  // namespace
