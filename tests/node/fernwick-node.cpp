// fernwick-node DIR --node N --nodes M --writes W [--seconds S] [--pace-us P] --log FILE:
// another BBS node for the load and soak tests. On the data set under DIR (node 1's main
// directory) it makes W locked read-change-write transfers of USERS.DAT, USERS.SPM and
// SYSDAT1.DAT records through the data layer (or stops after S seconds), each raising a
// counter and stamping the record's not-used bytes, and between them posts messages and
// renames users through the indexes. Every operation is logged for the checker
// (tests/support/dataset_check.h); the stamps and log lines are in load_ops.h.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/fieldtext.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "platform/clock.h"
#include "tests/support/load_ops.h"

namespace {

struct Options {
  std::string dir, log;
  int node = 0, nodes = 0;
  long writes = 0, seconds = 0, paceUs = 0;
  unsigned long long seed = 1;
};

int Usage() {
  std::fprintf(stderr,
               "usage: fernwick-node DIR --node N --nodes M --writes W [--seconds S] [--seed X]\n"
               "                     [--pace-us P] --log FILE\n"
               "  N from 1 to M, M at most 255; W locked record writes (0: no bound), S seconds\n"
               "  bound the run; P microseconds of rest after each operation\n");
  return 2;
}

bool Parse(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      const char *value = argv[++i];
      char *end = nullptr;
      if (arg == "--log") {
        o.log = value;
        continue;
      }
      long long n = std::strtoll(value, &end, 10);
      if (*value == '\0' || *end != '\0' || n < 0) return false;
      if (arg == "--node") o.node = static_cast<int>(n);
      else if (arg == "--nodes") o.nodes = static_cast<int>(n);
      else if (arg == "--writes") o.writes = static_cast<long>(n);
      else if (arg == "--seconds") o.seconds = static_cast<long>(n);
      else if (arg == "--seed") o.seed = static_cast<unsigned long long>(n);
      else if (arg == "--pace-us") o.paceUs = static_cast<long>(n);
      else return false;
    } else if (o.dir.empty() && arg.rfind("--", 0) != 0) {
      o.dir = arg;
    } else {
      return false;
    }
  }
  return !o.dir.empty() && !o.log.empty() && o.nodes >= 1 && o.nodes <= 255 && o.node >= 1 && o.node <= o.nodes &&
         (o.writes > 0 || o.seconds > 0);
}

struct Random {
  uint64_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

LoadEntry Entry(LoadOp op, int node, uint32_t seq, int32_t record = 0, int64_t value = 0) {
  LoadEntry e;
  e.op = op;
  e.node = node;
  e.seq = seq;
  e.record = record;
  e.value = value;
  return e;
}

// The system clock, counting the pauses the data layer makes while a lock is held by
// another node: how long a run took is mostly how often it had to wait.
struct CountingClock final : PlatformClock {
  PlatformClock &real = Clock();
  uint32_t pauses = 0;
  PlatformDateTime Now() override { return real.Now(); }
  int64_t Milliseconds() override { return real.Milliseconds(); }
  void Sleep(int32_t ms) override {
    ++pauses;
    real.DelayMs(ms);
  }
  void AwaitInput(int32_t ms) override { real.WaitForInput(ms); }
};

struct Node {
  Options o;
  FILE *log = nullptr;
  Random random{1};
  int32_t users = 0;
  int16_t conferences = 0;
  std::vector<int32_t> posters;    // users whose own name sits in its home slot
  std::vector<int32_t> renamed;    // the users this node renames
  std::vector<std::string> names;  // posters' names, by user number
  uint32_t seq = 0, writes = 0, posts = 0, renames = 0;
  CountingClock clock;

  void Log(const LoadEntry &e) { std::fprintf(log, "%s\n", LoadFormat(e).c_str()); }

  LoadStamp NextStamp() { return {static_cast<uint8_t>(o.node), ++seq}; }

  // Users every node leaves alone as senders and recipients: every fifth is renamed by
  // the node it falls to. The others post when their entry in USERS.IDX sits in its home
  // slot: such an entry is found at the first probe and never moved by another entry's
  // removal, so a rename going on elsewhere cannot hide it from the message counters.
  void ChooseUsers() {
    names.resize(users + 1);
    for (int32_t u = 1; u <= users; ++u) {
      if (u % 5 == 0) {
        if ((u / 5) % o.nodes == o.node - 1) renamed.push_back(u);
        continue;
      }
      TBUsers_Dat.Read(u);
      char name[61];
      SetField(name, TBUsers_Dat.Data.Name);
      if (name[0] == '\0') continue;
      int32_t hash = TBHashIt(name);
      if (hash < 0) continue;
      TBUsers_Idx.Read(hash + 1);
      if (TBUsers_Idx.Data.UserNumber != u) continue;
      posters.push_back(u);
      names[u] = name;
    }
  }

  void WriteUser(int32_t u, const LoadEntry *rename) {
    LoadStamp stamp = NextStamp();
    LoadEntry e = Entry(LoadOp::User, o.node, stamp.seq, u);
    bool held = false;
    if (rename) {
      // The index first, as the door saves, with the record held from before the index
      // changes until it is written, so that no reader of both (the sysop's index repair)
      // sees the one renamed and not the other. The flag that keeps a read's lock for the
      // write would stay set over the Replace's reads and leave every slot it read
      // locked. Only this node renames u, so the name read here is current.
      held = HoldRange(TBUsers_Dat.Stream, int64_t{u - 1} * int64_t{sizeof(USERSDATA)}, sizeof(USERSDATA));
      e = *rename;
      e.seq = stamp.seq;
      TBUsers_Dat.Read(u);
      char old[61];
      SetField(old, rename->which == 0 ? TBUsers_Dat.Data.Name : TBUsers_Dat.Data.Alias);
      USERS_IDX &index = rename->which == 0 ? TBUsers_Idx : TBAlias_Idx;
      if (old[0] != '\0' && index.Replace(old, rename->name.c_str()) == 0) {
        std::fprintf(stderr, "fernwick-node %d: %s of user %d not in the index\n", o.node, old, u);
      }
    }
    TBLeaveLocked = 1;
    TBUsers_Dat.Read(u);
    USERSDATA &d = TBUsers_Dat.Data;
    if (rename) SetField(rename->which == 0 ? d.Name : d.Alias, rename->name.c_str());
    d.UploadedFiles = static_cast<int32_t>(static_cast<uint32_t>(d.UploadedFiles) + 1);
    LoadStampUser(d, stamp);
    ApplyWriteRule(d);
    TBUsers_Dat.Write(u);
    if (held) ReleaseRange(TBUsers_Dat.Stream);
    e.value = d.UploadedFiles;
    Log(e);
  }

  void WriteSpm(int32_t u, int16_t c) {
    LoadStamp stamp = NextStamp();
    int32_t r = UsersSpmRecord(static_cast<uint16_t>(u), c, conferences);
    TBLeaveLocked = 1;
    TBUsers_Spm.Read(r);
    USERSSUPMESSAGES &d = TBUsers_Spm.Data;
    d.WaitingMessages = static_cast<int16_t>(d.WaitingMessages + 1);
    LoadStampSpm(d, stamp);
    ApplyWriteRule(d);
    TBUsers_Spm.Write(r);
    Log(Entry(LoadOp::Spm, o.node, stamp.seq, r, d.WaitingMessages));
  }

  void WriteSysDat() {
    LoadStamp stamp = NextStamp();
    TBSysDat1_Dat.Open();
    TBSysDat1_Dat.CheckIt(1);
    TBLeaveLocked = 1;
    TBSysDat1_Dat.Read(1);
    SYSDAT1DATA &d = TBSysDat1_Dat.Data;
    int32_t count = static_cast<int32_t>(static_cast<uint32_t>(LoadSysDatCount(d)) + 1);
    LoadSetSysDatCount(d, count);
    LoadStampSysDat(d, stamp);
    ApplyWriteRule(d);
    TBSysDat1_Dat.Write(1);
    TBSysDat1_Dat.Close();
    Log(Entry(LoadOp::SysDat, o.node, stamp.seq, 0, count));
  }

  // Renames of all the nodes go on at once: the index's change lock puts them one after
  // another.
  void Rename() {
    int32_t u = renamed[random.Below(static_cast<uint32_t>(renamed.size()))];
    LoadEntry e = Entry(LoadOp::Rename, o.node, 0, u);
    e.which = static_cast<int>(renames % 2);
    e.name = LoadRenamedName(o.node, renames + 1, e.which);
    WriteUser(u, &e);
    ++renames;
  }

  void Post() {
    uint32_t k = posts + 1;
    int16_t c = static_cast<int16_t>(1 + random.Below(static_cast<uint32_t>(conferences)));
    int32_t from = posters[random.Below(static_cast<uint32_t>(posters.size()))];
    int32_t to = k % 7 == 0 ? 0 : posters[random.Below(static_cast<uint32_t>(posters.size()))];
    std::string text = LoadPostText(o.node, k), subject = LoadPostSubject(o.node, k);
    int32_t number = AddMessage(c, names[from].c_str(), to ? names[to].c_str() : "All", subject.c_str(), text.data(),
                                static_cast<int32_t>(text.size()));
    LoadEntry e = Entry(LoadOp::Post, o.node, k, c, number);
    e.from = from;
    e.to = to;
    Log(e);
    ++posts;
  }

  int Run() {
    SetClock(&clock);
    SetField(TBNode1sMainDirectory, o.dir.c_str());
    TBInitialize();
    users = TBUsers_Dat.Length();
    conferences = TBNumberOfMessageAreas;
    if (users < 1 || conferences < 1) {
      std::fprintf(stderr, "fernwick-node: %s holds no users or no conferences\n", o.dir.c_str());
      return 1;
    }
    log = std::fopen(o.log.c_str(), "w");
    if (!log) {
      std::fprintf(stderr, "fernwick-node: cannot open %s\n", o.log.c_str());
      return 1;
    }
    random.state = (o.seed * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(o.node) << 32) | 1;
    ChooseUsers();
    clock.pauses = 0;
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    while ((o.writes == 0 || writes < static_cast<uint32_t>(o.writes)) &&
           (o.seconds == 0 || elapsed() < o.seconds * 1000)) {
      uint32_t pick = random.Below(1000);
      if (pick < 4 && !renamed.empty()) {
        Rename();
      } else if (pick < 14 && posters.size() >= 2) {
        Post();
        continue;  // a post is no record write of the node's own
      } else if (pick < 50) {
        WriteSysDat();
      } else if (pick < 300) {
        WriteSpm(static_cast<int32_t>(1 + random.Below(static_cast<uint32_t>(users))),
                 static_cast<int16_t>(1 + random.Below(static_cast<uint32_t>(conferences))));
      } else {
        WriteUser(static_cast<int32_t>(1 + random.Below(static_cast<uint32_t>(users))), nullptr);
      }
      ++writes;
      if (o.paceUs > 0) usleep(static_cast<useconds_t>(o.paceUs));
    }
    LoadEntry end = Entry(LoadOp::End, o.node, 0);
    end.writes = writes;
    end.posts = posts;
    end.renames = renames;
    end.elapsedMs = elapsed();
    end.waits = clock.pauses;
    Log(end);
    if (std::fclose(log) != 0) {
      std::fprintf(stderr, "fernwick-node: cannot write %s\n", o.log.c_str());
      return 1;
    }
    return 0;
  }
};

}  // namespace

int main(int argc, char **argv) {
  Node node;
  if (!Parse(argc, argv, node.o)) return Usage();
  int status = node.Run();
  SetClock(nullptr);
  return status;
}
