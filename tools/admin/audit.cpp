// Reading the audit trail back (see audit.h). A line starts "YYYY-MM-DD HH:MM:SS node N
// operator "NAME" user U: " (app/audit.cpp writes it), so a date compares as text and the
// user number follows the operator's quoted name, in which a quote is escaped.
#include "tools/admin/audit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbsdata/fileio.h"

namespace {

void Usage(const std::string &why) { std::fprintf(stderr, "fernwick-admin audit: %s\n", why.c_str()); }

// YYYY-MM-DD, optionally followed by " HH:MM" or " HH:MM:SS", naming a day and a time
// that exist: a month past 12 or a 25th hour would compare as text after every line of
// its day and quietly select nothing.
bool IsDate(const std::string &date) {
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  if (date.size() != 10 && date.size() != 16 && date.size() != 19) return false;
  for (size_t i = 0; i < date.size(); ++i)
    if (shape[i] == 'd' ? date[i] < '0' || date[i] > '9' : date[i] != shape[i]) return false;
  auto part = [&](size_t at, size_t length) { return std::stoi(date.substr(at, length)); };
  int year = part(0, 4), month = part(5, 2), day = part(8, 2);
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (month == 2 && day == 29 && !leap) return false;
  if (date.size() > 10 && (part(11, 2) > 23 || part(14, 2) > 59)) return false;
  return date.size() <= 16 || part(17, 2) <= 59;
}

// The user number of a line, -1 when the line is not one of the trail's.
long UserOf(const std::string &line) {
  size_t at = line.find(" operator \"");
  if (at == std::string::npos) return -1;
  for (at += 11; at < line.size() && line[at] != '"'; ++at)
    if (line[at] == '\\') ++at;
  const char *rest = line.c_str() + at;
  if (std::strncmp(rest, "\" user ", 7) != 0) return -1;
  char *end = nullptr;
  long user = std::strtol(rest + 7, &end, 10);
  return *end == ':' ? user : -1;
}

}  // namespace

int PrintAudit(const AdminConfig &config, const std::vector<std::string> &args) {
  long user = -1;
  std::string since;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) {
      Usage(args[i] + ": a value is missing, or no such option");
      return -1;
    }
    const std::string &v = args[++i];
    char *end = nullptr;
    if (args[i - 1] == "--user") {
      user = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || user < 1 || user > 65535) {
        Usage("--user takes a user number");
        return -1;
      }
    } else if (args[i - 1] == "--since") {
      since = v;
      if (!IsDate(since)) {
        Usage("--since takes a date YYYY-MM-DD, optionally with a time HH:MM or HH:MM:SS");
        return -1;
      }
    } else {
      Usage("no option " + args[i - 1]);
      return -1;
    }
  }
  if (config.audit.empty()) {
    std::fprintf(stderr, "fernwick-admin audit: the configuration sets no AUDIT= file\n");
    return 1;
  }
  if (!TBFileExist(config.audit.c_str())) {
    std::fprintf(stderr, "fernwick-admin audit: %s does not exist yet: nothing audited\n", config.audit.c_str());
    return 0;
  }
  TBCheckForShareExe();  // each block read under a lock, so that no line is read half-written
  BFILE *file = bopen(config.audit.c_str());
  if (file == nullptr) {
    std::fprintf(stderr, "fernwick-admin audit: cannot read %s: %s\n", config.audit.c_str(), std::strerror(errno));
    return 1;
  }
  bool filtered = user > 0 || !since.empty();
  std::string line;
  char piece[4096];
  while (bgets(piece, sizeof piece, file) != nullptr) {
    line += piece;
    if (line.back() != '\n') continue;  // a line longer than the piece
    line.pop_back();
    bool shown = !filtered || ((user < 0 || UserOf(line) == user) &&
                               (since.empty() || line.compare(0, since.size(), since) >= 0) && UserOf(line) >= 0);
    if (shown) std::printf("%s\n", line.c_str());
    line.clear();
  }
  if (!line.empty() && !filtered) std::printf("%s\n", line.c_str());
  bclose(file);
  return 0;
}
