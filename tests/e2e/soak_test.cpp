// The soak test: the real door, driven through its console, searches, edits and saves
// users (names and aliases renamed through the indexes, security levels), writes
// usergrams, answers conference access and validates with a welcome message, while two
// test nodes (tests/node/fernwick-node.cpp) write the same files under their locks,
// post and rename. Afterwards the data-set checker compares every record with what the
// nodes and the door logged. FERNWICK_SOAK_SECONDS sets the door's time (default 110);
// `make soak MINUTES=30` is the long run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/users.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"
#include "tests/support/dataset_check.h"
#include "tests/support/load_ops.h"

namespace {

constexpr int kNodes = 2;
// The nodes are numbered as two of three, so that the third share of the renamed users
// (every fifth; see fernwick-node) is left to the door.
constexpr int kShares = 3;

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<USERSDATA> Users(const std::string &dir) {
  std::string bytes = FileBytes(dir + "/MWORK/USERS.DAT");
  std::vector<USERSDATA> users(bytes.size() / sizeof(USERSDATA));
  std::memcpy(users.data(), bytes.data(), users.size() * sizeof(USERSDATA));
  return users;
}

// Whether name's entry in USERS.IDX sits in its home slot, where a rename elsewhere in
// the table can never hide it from a lookup.
bool AtHome(const std::string &dir, const char *name, int32_t user) {
  std::ifstream in(dir + "/MWORK/USERS.IDX", std::ios::binary);
  USERSINDEX slot{};
  in.seekg(static_cast<std::streamoff>(TBHashIt(name)) * sizeof slot);
  in.read(reinterpret_cast<char *>(&slot), sizeof slot);
  return in && slot.UserNumber == user;
}

pid_t StartNode(const std::string &dir, int node, int seconds, const std::string &log) {
  std::vector<std::string> args = {std::string(E2E_PROGRAM_DIR) + "/fernwick-node",
                                   dir,
                                   "--node",
                                   std::to_string(node),
                                   "--nodes",
                                   std::to_string(kShares),
                                   "--writes",
                                   "0",
                                   "--seconds",
                                   std::to_string(seconds),
                                   "--pace-us",
                                   "300",
                                   "--seed",
                                   "11",
                                   "--log",
                                   log};
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// What the door's script did, as log lines for the checker: changes are kept until the
// screen shows the save that wrote them.
struct DoorLog {
  std::vector<LoadEntry> pending, saved;
  void Bytes(int32_t user, int offset, const void *bytes, size_t length) {
    LoadEntry e;
    e.op = LoadOp::Bytes;
    e.record = user;
    e.which = offset;
    e.name = LoadHex(bytes, length);
    pending.push_back(e);
  }
  template <typename T>
  void Value(int32_t user, int offset, T value) {
    Bytes(user, offset, &value, sizeof value);
  }
  void Add(int32_t user, int offset, int64_t amount) {
    LoadEntry e;
    e.op = LoadOp::Add;
    e.record = user;
    e.which = offset;
    e.value = amount;
    pending.push_back(e);
  }
  void Saved() {
    saved.insert(saved.end(), pending.begin(), pending.end());
    pending.clear();
  }
};

struct Script {
  TmuxConsole &door;
  DoorLog &log;
  std::vector<std::string> &names;  // the door's users' names as they stand
  uint32_t renames = 0, posts = 0, usergrams = 0, accesses = 0;

  bool Wait(const std::string &text) {
    // A lock another node holds makes the door wait up to a second a try.
    bool seen = door.WaitForText(text, 15000);
    EXPECT_TRUE(seen) << "waiting for \"" << text << "\"\n" << door.Text();
    return seen;
  }

  bool Visit(int32_t user, uint32_t k) {
    if (!Wait(kMenuPrompt)) return false;
    door.SendKeys({"u"});
    if (!Wait("Enter the user number:")) return false;
    door.SendBytes(std::to_string(user) + "\r");
    if (!Wait(kEditorPrompt)) return false;

    int which = static_cast<int>(k % 2);
    std::string text = LoadRenamedName(0, k, which);
    door.SendKeys({which == 0 ? "n" : "a"});
    if (!Wait(which == 0 ? "Enter Name:" : "Enter Alias:")) return false;
    door.SendBytes(text + "\r");
    if (!Wait(text)) return false;
    LoadEntry rename;
    rename.op = LoadOp::Text;
    rename.record = user;
    rename.which = which;
    rename.name = text;
    log.pending.push_back(rename);
    if (which == 0) names[user] = text;
    ++renames;

    int16_t level = static_cast<int16_t>(10 + k % 200);
    door.SendKeys({"s"});
    if (!Wait("Enter Security Level:")) return false;
    door.SendBytes(std::to_string(level) + "\r");
    if (!Wait("Security Level: " + std::to_string(level))) return false;
    log.Value<int16_t>(user, offsetof(USERSDATA, SecurityLevel), level);

    if (k % 3 == 0) {
      door.SendKeys({"!"});
      if (!Wait("Sending Usergram to:")) return false;
      door.SendBytes("Soak usergram " + std::to_string(k) + "\r\r");
      if (!Wait("Send Message (Y/N):")) return false;
      door.SendBytes("\r");
      if (!Wait(kEditorPrompt)) return false;
      ++usergrams;
    }
    if (k % 2 == 0) {
      // Conference 1's rights answered as they stand: the door's locked read-change-write
      // of the record must keep what the nodes write into it meanwhile.
      door.SendKeys({"c"});
      if (!Wait("Conference Number")) return false;
      door.SendBytes("1\r");
      if (!Wait("Queue Conference (Y/N):")) return false;
      door.SendKeys({door.Text().find(" is queued, Queue Conference") != std::string::npos ? "y" : "n"});
      if (!Wait("a CoSysop (Y/N):")) return false;
      door.SendKeys({door.Text().find(" is a CoSysop, Keep") != std::string::npos ? "y" : "n"});
      if (!Wait("Conference Number")) return false;
      door.SendBytes("q\r");
      if (!Wait(kEditorPrompt)) return false;
      ++accesses;
    }
    if (k % 4 == 1) {
      door.SendKeys({"v"});
      if (!Wait("Security Level: 30")) return false;
      if (!Wait(kEditorPrompt)) return false;
      // The door's configuration from the generator: LEVEL=30, ZAP=Y, TIME=60,
      // UPFILES=5, UPKB=500, the welcome message into conference 1 from the sysop.
      log.Value<int16_t>(user, offsetof(USERSDATA, SecurityLevel), 30);
      log.Value<uint8_t>(user, offsetof(USERSDATA, LastCall), 0);
      log.Value<int16_t>(user, offsetof(USERSDATA, FilesToday), 0);
      log.Value<int32_t>(user, offsetof(USERSDATA, KbytesToday), 0);
      log.Value<int16_t>(user, offsetof(USERSDATA, CallsToday), 0);
      log.Value<int16_t>(user, offsetof(USERSDATA, TimeLeftToday), 60);
      log.Add(user, offsetof(USERSDATA, UploadedFiles), 5);
      log.Add(user, offsetof(USERSDATA, UploadedKbytes), 500);
      log.Saved();
      LoadEntry post;
      post.op = LoadOp::DoorPost;
      post.record = 1;
      post.from = 1;
      post.to = user;
      post.name = names[user];
      log.saved.push_back(post);
      ++posts;
    }
    door.SendKeys({"Enter"});  // saves, then shows the next user
    if (!Wait("Number: " + std::to_string(user + 1))) return false;
    log.Saved();
    door.SendKeys({"Escape"});
    return true;
  }
};

TEST(Soak, TheDoorBesideTwoNodes) {
  int seconds = 110;
  if (const char *value = std::getenv("FERNWICK_SOAK_SECONDS")) seconds = std::max(5, std::atoi(value));
  TempDir temp;
  std::string bbs = temp.Path("bbs"), before = temp.Path("before");
  ASSERT_EQ(std::system((std::string(MKBBS_BIN) + " " + ShellQuote(bbs) + " --users 200 --seed 5 >/dev/null").c_str()),
            0);
  std::filesystem::copy(bbs, before, std::filesystem::copy_options::recursive);

  std::vector<USERSDATA> users = Users(bbs);
  ASSERT_TRUE(AtHome(bbs, users[0].Name, 1)) << "the sysop, the welcome message's sender";
  std::vector<int32_t> mine;
  std::vector<std::string> names(users.size() + 1);
  for (int32_t u = 5; u < static_cast<int32_t>(users.size()); u += 5) {
    if ((u / 5) % kShares != kShares - 1 || !AtHome(bbs, users[u - 1].Name, u)) continue;
    mine.push_back(u);
    names[u] = users[u - 1].Name;
  }
  ASSERT_GE(mine.size(), 5u);

  std::vector<std::string> logs;
  std::vector<pid_t> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    logs.push_back(temp.Path("node-" + std::to_string(n) + ".log"));
    nodes.push_back(StartNode(bbs, n, seconds, logs.back()));
  }

  DoorLog log;
  uint32_t visits = 0;
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  {
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs);
    Script script{door, log, names};
    while (elapsed() < std::chrono::seconds(seconds) && !::testing::Test::HasFailure()) {
      if (!script.Visit(mine[visits % mine.size()], visits + 1)) break;
      ++visits;
    }
    if (!::testing::Test::HasFailure()) {
      ASSERT_TRUE(door.WaitForText(kMenuPrompt, 15000)) << door.Text();
      door.SendKeys({"q"});
      int status = -1;
      ASSERT_TRUE(door.WaitForExit(&status, 15000));
      EXPECT_EQ(status, 0);
    }
    LoadEntry end;
    end.op = LoadOp::End;
    end.writes = visits;
    end.posts = script.posts;
    end.renames = script.renames;
    end.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count();
    log.saved.push_back(end);
    std::cout << "soak: the door made " << visits << " visits in " << end.elapsedMs << " ms: " << script.renames
              << " renames, " << script.posts << " validations with a message, " << script.usergrams << " usergrams, "
              << script.accesses << " conference rights answered\n";
  }
  for (pid_t pid : nodes) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node failed";
  }
  ASSERT_FALSE(::testing::Test::HasFailure());

  std::string door_log = temp.Path("door.log");
  {
    std::ofstream out(door_log);
    for (const LoadEntry &e : log.saved) out << LoadFormat(e) << "\n";
  }
  logs.push_back(door_log);
  DataSetCounts counts = CheckDataSet(bbs, before, logs);
  std::cout << FormatDataSetCounts(counts);
  for (size_t i = 0; i < counts.problems.size() && i < 40; ++i) ADD_FAILURE() << counts.problems[i];
  EXPECT_GT(counts.doorPosts, 0u);
  EXPECT_GT(counts.userWrites, 0u);
}

}  // namespace
