// Printing the audit trail (see audit.h), its lines taken apart by tools/admin/trail.h:
// a line starts with its date and time, so a date compares as text.
#include "tools/admin/audit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/audit.h"
#include "app/user_fields.h"
#include "bbsdata/fileio.h"
#include "door/settings.h"
#include "tools/admin/trail.h"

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

}  // namespace

int PrintAudit(const AdminConfig &config, const std::vector<std::string> &args) {
  long user = -1;
  std::string since, until, field;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) {
      Usage(args[i] + ": a value is missing, or no such option");
      return -1;
    }
    const std::string &option = args[i], &v = args[++i];
    char *end = nullptr;
    if (option == "--user") {
      user = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || user < 1 || user > 65535) {
        Usage("--user takes a user number");
        return -1;
      }
    } else if (option == "--since" || option == "--until") {
      (option == "--since" ? since : until) = v;
      if (!IsDate(v)) {
        Usage(option + " takes a date YYYY-MM-DD, optionally with a time HH:MM or HH:MM:SS");
        return -1;
      }
    } else if (option == "--field") {
      field = v;
    } else if (option == "--format") {
      if (v != "text" && v != "json") {
        Usage("--format is text or json");
        return -1;
      }
      json = v == "json";
    } else {
      Usage("no option " + option);
      return -1;
    }
  }
  // A field by its export name too (WaitingCheck is the trail's NoWaitingCheck).
  const UserField *named = field.empty() ? nullptr : FindUserField(field);
  std::string trail_name = named != nullptr && named->member != nullptr ? named->member : field;
  // A name no line can have (a typing error) would select nothing and look like an
  // empty trail.
  bool known = field.empty() || named != nullptr;
  for (const UserField &f : UserFields) known = known || (f.member != nullptr && field == f.member);
  for (const char *right : AuditRightNames) known = known || field == right;
  if (!known) {
    Usage("--field " + field + ": no field of the trail or the export has that name");
    return -1;
  }
  if (config.audit.empty()) {
    std::fprintf(stderr, "fernwick-admin audit: the configuration sets no %s file\n",
                 SettingKey(Setting::Audit).c_str());
    return 1;
  }
  if (!TBFileExist(config.audit.c_str())) {
    std::fprintf(stderr, "fernwick-admin audit: %s does not exist yet: nothing audited\n", config.audit.c_str());
    return 0;
  }
  bool filtered = user > 0 || !since.empty() || !until.empty() || !field.empty();
  std::string why;
  bool read = ReadTrail(
      config.audit,
      [&](int64_t offset, const std::string &line) {
        TrailLine t;
        bool parsed = ParseTrailLine(line, offset, t);
        if (!parsed && (filtered || json)) return;  // not a change: no filter can say it is one
        bool changes_field = field.empty();
        for (const TrailChange &c : t.changes)
          changes_field = changes_field || c.field == field || c.field == trail_name;
        // A date given alone, or to the minute, takes in its whole day or minute.
        bool shown = (user < 0 || t.user == user) && (since.empty() || t.time.compare(0, since.size(), since) >= 0) &&
                     (until.empty() || t.time.compare(0, until.size(), until) <= 0) && changes_field;
        if (!shown) return;
        if (json) std::printf("%s\n", TrailJson(t).c_str());
        else std::printf("%s\n", parsed ? TrailLineWithId(line, t).c_str() : line.c_str());
      },
      why);
  if (!read) {
    std::fprintf(stderr, "fernwick-admin audit: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
