// The DOS path resolver (see paths.h).
#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "platform/syscalls_posix.h"

namespace {

bool Exists(const std::string &path) {
  struct stat st;
  return SysStat(path.c_str(), &st) == 0;
}

// The entry of directory dir whose name equals name but for ASCII case; empty if none.
std::string CaseMatch(const std::string &dir, const std::string &name) {
  DIR *d = SysOpendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent *entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (best.empty() || strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
  }
  closedir(d);
  return best;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string PlatformResolvePath(const char *dos_path) {
  const char *p = dos_path;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
  std::string out;
  if (IsSeparator(*p)) out = "/";
  bool matching = true;  // false once a component is missing: the rest cannot exist either
  while (*p) {
    while (IsSeparator(*p)) ++p;
    const char *end = p;
    while (*end && !IsSeparator(*end)) ++end;
    if (end == p) break;
    std::string name(p, end);
    std::string dir = out;
    std::string candidate = out + name;
    if (matching && name != "." && name != ".." && !Exists(candidate)) {
      std::string found = CaseMatch(dir, name);
      if (found.empty()) {
        matching = false;
      } else {
        candidate = dir + found;
      }
    }
    out = candidate;
    p = end;
    if (IsSeparator(*p)) out += "/";
  }
  return out;
}
