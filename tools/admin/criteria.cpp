// The criteria options and their test (see criteria.h): the patterns as long as the
// menu's prompts take them, upper-cased where the menu upper-cases them.
#include "tools/admin/criteria.h"

#include <cerrno>
#include <cstdlib>

#include "app/match.h"
#include "app/state.h"
#include "app/text.h"
#include "bbsdata/initialize.h"

const char CriteriaHelp[] =
    "    --name TEXT, --address TEXT   the start of the name or alias, of an address field\n"
    "    --anywhere                    ... or anywhere in it\n"
    "    --password TEXT               anywhere in the password\n"
    "    --phone TEXT, --birth TEXT, --expire TEXT   the start of the field as stored\n"
    "    --level N, =N, >N, <N         the security level N, at least N, at most N\n"
    "    --conference-access N, --cosysop N, --file-area N   the right in that conference or area\n"
    "    --from-user N                 users N and above\n";

namespace {

std::string Upper(std::string text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool Number(const std::string &text, long low, long high, long &value) {
  char *end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

struct TextOption {
  const char *option;
  uint8_t type;
  size_t length;
  bool upper;
};
constexpr TextOption kTexts[] = {
    {"--name", SearchByNameOrAlias, 59, true}, {"--password", SearchByPassword, 14, true},
    {"--phone", SearchByPhone, 12, false},     {"--address", SearchByAddress, 39, true},
    {"--birth", SearchByBirthDate, 8, false},  {"--expire", SearchByExpireDate, 8, false},
};
struct NumberedOption {
  const char *option;
  uint8_t type;
};
constexpr NumberedOption kNumbered[] = {{"--conference-access", SearchByConferenceAccess},
                                        {"--cosysop", SearchByCoSysop},
                                        {"--file-area", SearchByFileAreaAccess}};

bool Numbered(uint8_t type) {
  return type == SearchByConferenceAccess || type == SearchByCoSysop || type == SearchByFileAreaAccess;
}

}  // namespace

CriterionOption TakeCriterion(const std::vector<std::string> &args, size_t &i, Criteria &criteria, std::string &why) {
  const std::string &a = args[i];
  if (a == "--anywhere") {
    criteria.anywhere = true;
    return CriterionOption::Taken;
  }
  bool known = a == "--level" || a == "--from-user";
  for (const TextOption &t : kTexts) known = known || a == t.option;
  for (const NumberedOption &n : kNumbered) known = known || a == n.option;
  if (!known) return CriterionOption::NotOne;
  if (i + 1 >= args.size()) {
    why = a + ": a value is missing";
    return CriterionOption::Bad;
  }
  const std::string &v = args[++i];
  for (const TextOption &t : kTexts) {
    if (a != t.option) continue;
    std::string pattern = v.substr(0, t.length);
    criteria.list.push_back({t.type, t.upper ? Upper(pattern) : pattern});
    return CriterionOption::Taken;
  }
  long value = 0;
  for (const NumberedOption &n : kNumbered) {
    if (a != n.option) continue;
    if (!Number(v, 1, INT16_MAX, value)) {
      why = a + " takes a number from 1";
      return CriterionOption::Bad;
    }
    criteria.list.push_back({n.type, "", static_cast<int16_t>(value)});
    return CriterionOption::Taken;
  }
  if (a == "--level") {
    int16_t compare = v[0] == '>' ? 1 : v[0] == '<' ? -1 : 0;
    std::string digits = v[0] == '>' || v[0] == '<' || v[0] == '=' ? v.substr(1) : v;
    if (!Number(digits, INT16_MIN, INT16_MAX, value)) {
      why = "--level takes N, =N, >N (at least N) or <N (at most N)";
      return CriterionOption::Bad;
    }
    criteria.list.push_back({SearchByLevel, "", static_cast<int16_t>(value), compare});
    return CriterionOption::Taken;
  }
  if (!Number(v, 1, HighestReachableUser, value)) {
    why = "--from-user takes a user number from 1 to 32767";
    return CriterionOption::Bad;
  }
  criteria.from = static_cast<int32_t>(value);
  return CriterionOption::Taken;
}

bool CriteriaFitDataSet(const Criteria &criteria, std::string &why) {
  for (const Criterion &c : criteria.list) {
    int16_t count = c.type == SearchByFileAreaAccess ? TBNumberOfFileAreas : TBNumberOfMessageAreas;
    if (Numbered(c.type) && c.number > count) {
      why = std::string(c.type == SearchByFileAreaAccess ? "file area " : "conference ") + std::to_string(c.number) +
            ": the BBS has " + std::to_string(count);
      return false;
    }
  }
  return true;
}

bool MatchesCriteria(const Criteria &criteria, int32_t user) {
  CurrentUser = static_cast<int16_t>(user);
  if (criteria.list.empty()) {
    SearchType = SearchAll;
    return MatchUser();
  }
  for (const Criterion &c : criteria.list) {
    SearchType = c.type;
    CopyBounded(SearchPattern, c.pattern.c_str(), SearchPatternSize);
    SearchAnywhere = criteria.anywhere ? 1 : 0;
    SearchNumber = c.number;
    LevelCompare = c.compare;
    if (!MatchUser()) return false;
  }
  return true;
}
