// Posting a message from a text file: the text as stored (blank lines, line limits, the
// size cut, long lines in pieces), the refused cases with nothing changed, and two
// processes posting to one conference at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/post_message.h"
#include "app/state.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/unit/app/editing_fixture.h"

namespace {
using Posting = EditingTest;

std::string Lines(int count, const std::string &line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

// Runs BuildMessageText on a file with the given contents and returns the bytes it counted, the
// closing NUL included. The buffer is filled with 0x7F beforehand, so a NUL at the end must have
// been written by the call. An empty file therefore gives a length of 1, not 0.
std::string TextOf(const std::string &file) {
  TempDir scratch;
  FSFILE *stream = fsopen(scratch.Write("mess.txt", file).c_str(), "rt", SH_DENYNO);
  EXPECT_NE(stream, nullptr);
  std::string buffer(MessageBufferSize, '\x7F');
  int32_t total = BuildMessageText(stream, buffer.data());
  fsclose(stream);
  EXPECT_EQ(buffer[static_cast<size_t>(total) - 1], '\0');
  return buffer.substr(0, static_cast<size_t>(total));
}
}  // namespace

TEST_F(Posting, TextAsStored) {
  std::string line254(254, 'x'), line300(300, 'y'), line199(199, 'z');
  // In the stored text each line ends in \r, a blank line becomes a single space, and one NUL
  // closes the whole. The strings with a NUL inside carry an explicit length, such as 13, because
  // a plain literal would be cut there. A line of 254 characters stays whole, while one of 300 is
  // split into 254 and 46.
  struct Case {
    std::string file, text;
  } cases[] = {
      {"", std::string(1, '\0')},
      {"Hello\r\n\r\nBye", std::string("Hello\r \rBye\r\0", 13)},
      {Lines(250, "l"), ""},  // the first 200 lines, filled in below
      {line254 + "\nnext\n", line254 + "\rnext\r" + '\0'},
      {line300 + "\n", line300.substr(0, 254) + "\r" + line300.substr(254) + "\r" + '\0'},
      {"one\x1Atwo\n", std::string("one\r\0", 5)},  // Ctrl-Z ends a text file
  };
  cases[2].text.clear();
  // 250 lines go in and 200 are expected back; the rest are dropped without a note in the text.
  for (int i = 0; i < 200; ++i) cases[2].text += "l\r";
  cases[2].text += '\0';
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.substr(0, 20));
    EXPECT_EQ(TextOf(c.file), c.text);
  }
  // 199 lines of 199 characters make 39800 bytes with the NUL: the next line of 199
  // would pass 39999 and is left out whole, a shorter one still fits.
  std::string cut = TextOf(Lines(199, line199) + line199 + "\n");
  // Each line takes 200 bytes with its \r, so 199 lines make 39800, and the NUL brings the size to
  // 39801. One more full line would have made 40001.
  EXPECT_EQ(cut.size(), 39801u);
  // 197 characters and a \r add 198 bytes: 39800 + 198 + 1 = 39999, exactly the limit.
  std::string fits = TextOf(Lines(199, line199) + std::string(197, 'w') + "\n");
  EXPECT_EQ(fits.size(), 39999u);
  EXPECT_EQ(fits.substr(39800, 198), std::string(197, 'w') + '\r');
}

TEST_F(Posting, AMessageFromAFile) {
  std::vector<MCONFDATA> conferences(4);
  // With everything else zero, the high message number set for conference 1 is the only thing that
  // can make the new message number 42.
  std::memset(conferences.data(), 0, conferences.size() * sizeof(MCONFDATA));
  conferences[0].HighMessageNumber = 41;
  temp.Write("MWORK/MCONF.DAT", std::string(reinterpret_cast<char *>(conferences.data()), 4 * sizeof(MCONFDATA)));
  std::string mess = temp.Write("mess.txt", "Hello\r\n\r\nBye\r\n");
  // The recipient is given in lower case, but the header is expected to hold "Bob Ray".
  PostMessage(mess.c_str(), "bob ray", "Joe Sysop", "Welcome, you are now validated", 1);
  EXPECT_EQ(FileBytes("MWORK/M0001.TXT"), std::string("Hello\r \rBye\r\0", 13));
  std::string headers = FileBytes("MWORK/M0001.HDR");
  ASSERT_EQ(headers.size(), sizeof(MHDRDATA));
  EXPECT_EQ(headers[319], '\x04');
  MHDRDATA header;
  std::memcpy(&header, headers.data(), sizeof header);
  // EXPECT_EQ takes its arguments by reference. Adding 0 hands it a plain value instead of a
  // reference to a field inside the record.
  EXPECT_EQ(header.MessageNumber + 0, 42);
  EXPECT_EQ(header.TextOffset + 0, 0);
  EXPECT_EQ(header.TextLength + 0, 13);
  EXPECT_STREQ(header.To, "Bob Ray");
  EXPECT_EQ(FileUser(1).MessagesPosted + 0, 1);
  // The system record is read again from disk, so the total checked is the one in the file and not
  // a value left in memory.
  ReadSysDat1();
  EXPECT_EQ(TBSysDat1_Dat.Data.TotalMessages + 0, 1);
}

TEST_F(Posting, RefusedPostingsChangeNothing) {
  std::string mess = temp.Write("mess.txt", "Hi\n");
  // The conference numbers fall on both sides of the valid range, and the bad paths are a file
  // that doesn't exist and a directory.
  struct Case {
    std::string path;
    int16_t conference;
    std::string message;
  } cases[] = {
      {mess, 0, "Message conference 0 is invalid."},
      {mess, 5, "Message conference 5 is invalid."},
      {mess, -3, "Message conference -3 is invalid."},
      {dir + "missing.txt", 1, "Unable to open: " + dir + "missing.txt"},
      {dir + "MWORK", 1, "Unable to open: " + dir + "MWORK"},
  };
  std::string mconf = FileBytes("MWORK/MCONF.DAT");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // Frames from the case before are dropped, so that the message must have been shown by this
    // posting.
    console.presented.clear();
    console.Type(" ");
    // The state starts at a value other than ScreenQuit, so that the change made by a refused
    // posting is seen each time.
    ScreenState = ScreenEditUser;
    PostMessage(c.path.c_str(), "Bob Ray", "Joe Sysop", "Subject", c.conference);
    EXPECT_TRUE(console.keys.empty()) << "the report waits for a key";
    EXPECT_EQ(ScreenState, ScreenQuit);
    EXPECT_NE(PresentedWith(c.message), nullptr);
    EXPECT_EQ(FileBytes("MWORK/MCONF.DAT"), mconf);
    EXPECT_FALSE(temp.Exists("MWORK/M0001.TXT"));
    EXPECT_FALSE(temp.Exists("MWORK/M0001.HDR"));
  }
}

TEST_F(Posting, TwoProcessesPostingToOneConferenceAtOnce) {
  constexpr int kEach = 200;
  pid_t children[2];
  for (int who = 0; who < 2; ++who) {
    // Each child starts with a copy of the fixture's memory, but the files it inherits share their
    // positions with the parent and the other child. That is why the child closes and reopens the
    // user files before it posts.
    children[who] = fork();
    ASSERT_GE(children[who], 0);
    if (children[who] == 0) {
      // Files of its own, as another instance of the door has; a lock held by the other
      // poster is waited for in short real pauses.
      TBUsers_Dat.Close();
      TBUsers_Spm.Close();
      TBUsers_Idx.Close();
      TBAlias_Idx.Close();
      TBUsers_Dat.Open();
      TBUsers_Spm.Open();
      TBUsers_Idx.Open(0);
      TBAlias_Idx.Open(1);
      // A delay on the test clock takes no real time, so the hook sleeps for 2 ms to let the other
      // process finish and give up its lock.
      clock.on_delay = [](FakeClock &) { usleep(2000); };
      for (int i = 0; i < kEach; ++i) {
        std::string path = temp.Write("mess" + std::to_string(who) + ".txt",
                                      "poster " + std::to_string(who) + " message " + std::to_string(i) + "\n");
        PostMessage(path.c_str(), "Bob Ray", who == 0 ? "Joe Sysop" : "Ann Lee", "Load", 3);
      }
      // _exit ends the child without running destructors or the rest of the test, which belong to
      // the parent. A refused posting sets ScreenQuit, so the exit status reports whether one was
      // refused.
      _exit(ScreenState == ScreenQuit ? 1 : 0);
    }
  }
  // Both children must have ended before the files are read, or the counts below could be taken
  // halfway.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::string headers = FileBytes("MWORK/M0003.HDR"), texts = FileBytes("MWORK/M0003.TXT");
  // 400 headers are needed here, since the loop copies that many out of the string without
  // checking again.
  ASSERT_EQ(headers.size(), 2 * kEach * sizeof(MHDRDATA));
  std::map<std::string, int> seen;
  // The running sum of the text lengths, which is where the next text must begin. A gap or an
  // overlap between two postings breaks the chain at that message.
  int32_t offset = 0;
  for (int n = 0; n < 2 * kEach; ++n) {
    MHDRDATA header;
    std::memcpy(&header, headers.data() + n * sizeof header, sizeof header);
    EXPECT_EQ(header.MessageNumber + 0, n + 1);
    EXPECT_EQ(header.TextOffset + 0, offset) << "texts follow each other without overlap";
    offset += header.TextLength;
    ASSERT_LE(static_cast<size_t>(offset), texts.size());
    std::string text = texts.substr(static_cast<size_t>(header.TextOffset), static_cast<size_t>(header.TextLength));
    // Posters 0 and 1 sign as Joe Sysop and Ann Lee, so the name in a header tells which words its
    // text has to start with.
    std::string poster = std::string(header.From) == "Joe Sysop" ? "poster 0" : "poster 1";
    EXPECT_EQ(text.rfind(poster + " message ", 0), 0u) << "the text belongs to its header: " << text;
    // Each text holds its poster and a running number, so all 400 differ. A text stored twice
    // would leave the map with fewer entries than headers.
    ++seen[text];
  }
  EXPECT_EQ(static_cast<size_t>(offset), texts.size());
  EXPECT_EQ(seen.size(), 2u * kEach) << "every message once";
  TBMconf_Dat.Open();
  TBMconf_Dat.Read(3);
  // The counters in the conference, user, waiting-message and system records are updated by both
  // processes. An update lost between one's read and the other's write would leave a total too
  // low.
  EXPECT_EQ(TBMconf_Dat.Data.HighMessageNumber + 0, 2 * kEach);
  EXPECT_EQ(FileUser(1).MessagesPosted + 0, kEach);
  EXPECT_EQ(FileUser(2).MessagesPosted + 0, kEach);
  USERSSUPMESSAGES waiting;
  std::string spm = FileBytes("MWORK/USERS.SPM");
  // UsersSpmRecord counts records from 1, so 1 is taken off to get the offset into the file's
  // bytes.
  std::memcpy(&waiting, spm.data() + (UsersSpmRecord(3, 3, 4) - 1) * sizeof waiting, sizeof waiting);
  EXPECT_EQ(waiting.WaitingMessages + 0, 2 * kEach);
  ReadSysDat1();
  EXPECT_EQ(TBSysDat1_Dat.Data.TotalMessages + 0, 2 * kEach);
}
