// The DOS path resolver (see paths.h): the walk that picks each component's spelling, the
// remembered answers with the directories they depend on, and the sysop's spellings.
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "platform/ascii.h"
#include "platform/syscalls_posix.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

struct DosPath {
  bool absolute = false;
  bool trailing = false;           // ends in a separator: every component names a directory
  std::vector<std::string> parts;  // the components; empty ones (doubled separators) dropped
};

DosPath Split(const char *dos_path) {
  DosPath path;
  const char *p = dos_path;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
  path.absolute = IsSeparator(*p);
  while (*p) {
    while (IsSeparator(*p)) ++p;
    const char *end = p;
    while (*end && !IsSeparator(*end)) ++end;
    if (end > p) path.parts.emplace_back(p, end);
    p = end;
  }
  size_t length = strlen(dos_path);
  path.trailing = !path.parts.empty() && length > 0 && IsSeparator(dos_path[length - 1]);
  return path;
}

std::string Join(const DosPath &path) {
  std::string out = path.absolute ? "/" : "";
  for (size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) out += '/';
    out += path.parts[i];
  }
  if (path.trailing) out += '/';
  return out;
}

bool SameButCase(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::vector<DosPath> &Spellings() {
  static std::vector<DosPath> spellings;
  return spellings;
}

// Gives the leading components that are a remembered spelling upper-cased (as the door
// upper-cased it) that spelling back; of two that disagree, the one remembered first. A
// path spelled otherwise from its start was not upper-cased by the door: it keeps its
// spelling (the configured directory as written decides for the data files).
void ApplySpellings(DosPath &path) {
  const std::vector<DosPath> &spellings = Spellings();
  for (auto s = spellings.rbegin(); s != spellings.rend(); ++s) {
    if (s->absolute != path.absolute) continue;
    for (size_t i = 0; i < s->parts.size() && i < path.parts.size(); ++i) {
      if (path.parts[i] != UpperCasedAscii(s->parts[i])) break;
      path.parts[i] = s->parts[i];
    }
  }
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const Identity &o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

Identity IdentityOf(const struct stat &st) { return {st.st_dev, st.st_ino, st.st_mtim}; }

const char *Here(const std::string &dir) { return dir.empty() ? "." : dir.c_str(); }

// A directory the resolver looked into, held open (close-on-exec) so that whether it
// changed can be asked without walking its path again; its entries as last listed.
struct Directory {
  int fd = -1;
  bool listed = false;
  Identity listed_as;
  std::vector<std::string> names;
};

// Past this many held directories everything is forgotten, so that a program walking
// ever new trees does not run out of descriptors.
constexpr size_t kMostHeld = 64;

struct Watch {
  std::string dir;
  Identity identity;  // when the answer was found
};

// A remembered answer: the leaf's directory (a Linux path, "" or ending in '/') and the
// leaf's name in it; the directory's identity then, asked through its path when the
// answer is used; and the other directories whose entries decided it, asked through
// their held descriptors. The leaf's directory being the same inode while each of those
// is unchanged means the path still leads through them.
struct Answer {
  std::string dir, leaf;
  Identity dir_identity;
  std::vector<Watch> others;
};

struct Memory {
  std::unordered_map<std::string, Directory> directories;  // by Linux path
  std::unordered_map<std::string, Answer> answers;         // by the path as spelled
  std::string ambiguous;                                   // PlatformAmbiguousNames

  void Forget() {
    for (auto &entry : directories) close(entry.second.fd);
    directories.clear();
    answers.clear();
  }
};

Memory &Remembered() {
  static Memory memory;
  return memory;
}

bool StatOf(const std::string &path, struct stat &st) { return SysStat(Here(path), &st) == 0; }

// The directory dir held open, the inode its path names now; null when it cannot be.
Directory *Hold(const std::string &dir) {
  Memory &memory = Remembered();
  struct stat now;
  if (!StatOf(dir, now) || !S_ISDIR(now.st_mode)) return nullptr;
  auto found = memory.directories.find(dir);
  if (found != memory.directories.end()) {
    struct stat held;
    if (SysFstat(found->second.fd, &held) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
      return &found->second;
    close(found->second.fd);
    memory.directories.erase(found);
  }
  int fd = SysOpenDirectory(Here(dir));
  if (fd < 0) return nullptr;
  Directory &held = memory.directories[dir];
  held.fd = fd;
  return &held;
}

// The entries of a held directory, listed again only when it changed since.
const std::vector<std::string> &Names(Directory &dir) {
  struct stat st;
  if (SysFstat(dir.fd, &st) != 0) {
    dir.listed = false;
    dir.names.clear();
    return dir.names;
  }
  if (dir.listed && dir.listed_as == IdentityOf(st)) return dir.names;
  dir.names.clear();
  dir.listed = false;
  int copy = fcntl(dir.fd, F_DUPFD_CLOEXEC, 0);
  DIR *d = copy < 0 ? nullptr : fdopendir(copy);
  if (!d) {
    if (copy >= 0) close(copy);
    return dir.names;
  }
  rewinddir(d);
  while (dirent *entry = readdir(d)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) dir.names.emplace_back(entry->d_name);
  }
  closedir(d);
  dir.listed = true;
  dir.listed_as = IdentityOf(st);
  return dir.names;
}

enum class Outcome { kFound, kMissing, kAmbiguous };

// One fresh resolution: the answer found so far and what it depended on.
struct Walk {
  const DosPath &path;
  std::vector<Watch> watched;
  bool keep = true;  // false when a directory that decided could not be held or is not settled
  std::string dir, leaf;
};

// A file system stamps a change with a clock that advances in ticks (up to 2 s on some):
// a directory changed within this long of being looked at may change again without a
// new stamp, so an answer that depends on it is not kept.
constexpr int64_t kSettledNs = 2'000'000'000;

bool Settled(const struct stat &st) {
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  int64_t age =
      (static_cast<int64_t>(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000 + now.tv_nsec - st.st_mtim.tv_nsec;
  return age > kSettledNs;
}

// Notes that dir's entries decided (what is not there counts as much as what is).
void WatchDir(Walk &walk, const std::string &dir) {
  for (const Watch &w : walk.watched) {
    if (w.dir == dir) return;
  }
  Directory *held = Hold(dir);
  struct stat st;
  if (!held || SysFstat(held->fd, &st) != 0) {
    walk.keep = false;
    return;
  }
  if (!Settled(st)) walk.keep = false;
  walk.watched.push_back({dir, IdentityOf(st)});
}

void Ambiguous(const std::string &dir, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string &text = Remembered().ambiguous;
  text.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += dir + names[i];
  }
}

// Resolves components i.. of the walk's path under dir (a Linux path, "" or ending in '/').
Outcome Descend(Walk &walk, size_t i, const std::string &dir) {
  const std::vector<std::string> &parts = walk.path.parts;
  if (i == parts.size()) {  // a path ending in a separator: the directory itself
    walk.dir = dir;
    walk.leaf.clear();
    return Outcome::kFound;
  }
  const std::string &given = parts[i];
  bool leaf = i + 1 == parts.size() && !walk.path.trailing;
  if (given == "." || given == "..") {
    if (!leaf) return Descend(walk, i + 1, dir + given + "/");
    walk.dir = dir;
    walk.leaf = given;
    return Outcome::kFound;
  }
  // The spelling given, then the door's (upper case).
  std::string spelled[2] = {given, UpperCasedAscii(given)};
  int spellings = spelled[1] == given ? 1 : 2;
  for (int s = 0; s < spellings; ++s) {
    struct stat st;
    if (StatOf(dir + spelled[s], st)) {
      if (leaf) {
        walk.dir = dir;
        walk.leaf = spelled[s];
        return Outcome::kFound;
      }
      if (S_ISDIR(st.st_mode)) {
        Outcome outcome = Descend(walk, i + 1, dir + spelled[s] + "/");
        if (outcome != Outcome::kMissing) return outcome;
      }
    }
    WatchDir(walk, dir);  // passed over: what this directory holds decides from here on
  }
  // Neither spelling will do: the entries that differ from the name only in case.
  Directory *held = Hold(dir);
  std::vector<std::string> matches;
  if (held) {
    for (const std::string &name : Names(*held)) {
      if (SameButCase(name, given) && name != spelled[0] && name != spelled[1]) matches.push_back(name);
    }
  }
  if (leaf) {
    if (matches.size() > 1) {
      Ambiguous(dir, matches);
      return Outcome::kAmbiguous;
    }
    walk.dir = dir;
    walk.leaf = matches.empty() ? given : matches[0];  // a new file keeps the name as given
    return Outcome::kFound;
  }
  std::vector<std::string> fits;
  std::string fit_dir, fit_leaf;
  for (const std::string &name : matches) {
    Outcome outcome = Descend(walk, i + 1, dir + name + "/");
    if (outcome == Outcome::kAmbiguous) return outcome;
    if (outcome == Outcome::kMissing) continue;
    if (fits.empty()) {
      fit_dir = walk.dir;
      fit_leaf = walk.leaf;
    }
    fits.push_back(name);
  }
  if (fits.size() > 1) {
    Ambiguous(dir, fits);
    return Outcome::kAmbiguous;
  }
  if (fits.empty()) return Outcome::kMissing;
  walk.dir = fit_dir;
  walk.leaf = fit_leaf;
  return Outcome::kFound;
}

// Where an open or another operation is to go: a name under a held directory's
// descriptor, or a path.
struct Target {
  int dir_fd = AT_FDCWD;
  std::string name;
};

// The answer remembered for spelled, if every directory it depended on is unchanged.
bool Recall(const std::string &spelled, Target &target) {
  Memory &memory = Remembered();
  auto found = memory.answers.find(spelled);
  if (found == memory.answers.end()) return false;
  const Answer &answer = found->second;
  auto dir = memory.directories.find(answer.dir);
  struct stat st;
  bool valid = dir != memory.directories.end() && StatOf(answer.dir, st) && IdentityOf(st) == answer.dir_identity;
  for (size_t i = 0; valid && i < answer.others.size(); ++i) {
    auto other = memory.directories.find(answer.others[i].dir);
    valid = other != memory.directories.end() && SysFstat(other->second.fd, &st) == 0 &&
            IdentityOf(st) == answer.others[i].identity;
  }
  if (!valid) {
    memory.answers.erase(found);
    return false;
  }
  target = {dir->second.fd, answer.leaf.empty() ? "." : answer.leaf};
  return true;
}

// Resolves path afresh, remembering the answer when anything but the spelling as given
// decided it. false (errno ENOTUNIQ) when the path is ambiguous.
bool Fresh(const DosPath &path, const std::string &spelled, Target &target) {
  Memory &memory = Remembered();
  memory.answers.erase(spelled);
  if (memory.directories.size() >= kMostHeld) memory.Forget();
  Walk walk{path, {}, true, {}, {}};
  std::string root = path.absolute ? "/" : "";
  Outcome outcome = Descend(walk, 0, root);
  if (outcome == Outcome::kAmbiguous) {
    errno = ENOTUNIQ;
    return false;
  }
  if (outcome == Outcome::kMissing) {  // under a missing directory: as spelled, to fail there
    target = {AT_FDCWD, spelled};
    return true;
  }
  target = {AT_FDCWD, walk.dir + walk.leaf};
  if (walk.watched.empty() || !walk.keep) return true;
  Answer answer{walk.dir, walk.leaf, {}, {}};
  bool dir_watched = false;
  for (const Watch &w : walk.watched) {
    if (w.dir == walk.dir) {
      answer.dir_identity = w.identity;
      dir_watched = true;
    } else {
      answer.others.push_back(w);
    }
  }
  Directory *dir = Hold(walk.dir);
  struct stat st;
  if (!dir || SysFstat(dir->fd, &st) != 0 || !Settled(st)) return true;
  if (dir_watched && !(IdentityOf(st) == answer.dir_identity)) return true;  // changed meanwhile
  answer.dir_identity = IdentityOf(st);
  memory.answers[spelled] = answer;
  target = {dir->fd, walk.leaf.empty() ? "." : walk.leaf};
  return true;
}

DosPath Prepared(const char *dos_path) {
  DosPath path = Split(dos_path);
  ApplySpellings(path);
  return path;
}

int OpenAt(const Target &target, int flags, int mode) {
  int fd;
  do {
    fd = SysOpenAt(target.dir_fd, target.name.c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string PlatformResolvePath(const char *dos_path) {
  DosPath path = Prepared(dos_path);
  std::string spelled = Join(path);
  if (path.parts.empty()) return spelled;
  Target target;
  struct stat st;
  if (!Recall(spelled, target)) {
    if (StatOf(spelled, st)) return spelled;
    if (!Fresh(path, spelled, target)) return {};
  }
  if (target.dir_fd == AT_FDCWD) return target.name;
  const Answer &answer = Remembered().answers[spelled];
  return answer.dir + answer.leaf;
}

int PlatformOpenPath(const char *dos_path, int flags, int mode) {
  DosPath path = Prepared(dos_path);
  std::string spelled = Join(path);
  Target target;
  if (Recall(spelled, target)) {
    int fd = OpenAt(target, flags, mode);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
  } else {
    // The path as spelled, when it is there, is the answer: opened directly, nothing
    // listed. Without creating, so that a file differing only in case is not missed.
    bool exclusive = (flags & O_CREAT) && (flags & O_EXCL);
    int direct = flags & ~(O_CREAT | O_EXCL | (exclusive ? O_TRUNC : 0));
    int fd = OpenAt({AT_FDCWD, spelled}, direct, mode);
    if (fd >= 0 && exclusive) {
      SysClose(fd);
      errno = EEXIST;
      return -1;
    }
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
  }
  if (!Fresh(path, spelled, target)) return -1;
  return OpenAt(target, flags, mode);
}

std::string PlatformShownPath(const char *dos_path) {
  int saved = errno;  // asked for a message, often about the failure errno tells
  std::string shown = PlatformResolvePath(dos_path);
  if (shown.empty()) shown = Join(Prepared(dos_path));
  errno = saved;
  return shown;
}

void PlatformRememberSpelling(const char *dos_path) {
  DosPath path = Split(dos_path);
  for (const DosPath &known : Spellings()) {
    if (known.absolute == path.absolute && known.parts == path.parts) return;
  }
  Spellings().push_back(path);
  Remembered().answers.clear();  // they were found without this spelling
}

const char *PlatformAmbiguousNames() { return Remembered().ambiguous.c_str(); }
