// The criteria options and their test (see criteria.h): the patterns as long as the
// menu's prompts take them, upper-cased where the menu upper-cases them.
#include "tools/admin/criteria.h"

#include <cerrno>
#include <cstdlib>

#include "app/criteria.h"
#include "app/match.h"
#include "app/state.h"
#include "app/text.h"
#include "bbsdata/initialize.h"
#include "platform/ascii.h"

const char CriteriaHelp[] =
    "    --name TEXT, --address TEXT   the start of the name or alias, of an address field\n"
    "    --anywhere                    ... or anywhere in it\n"
    "    --password TEXT               anywhere in the password\n"
    "    --phone TEXT, --birth TEXT, --expire TEXT   the start of the field as stored\n"
    "    --level N, =N, >N, <N         the security level N, at least N, at most N\n"
    "    --conference-access N, --cosysop N, --file-area N   the right in that conference or area\n"
    "    --from-user N                 users N and above\n";

namespace {

bool Number(const std::string &text, long low, long high, long &value) {
  char *end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

bool Numbered(const SearchCriterion &c) { return c.ask == CriterionAsk::Conference || c.ask == CriterionAsk::FileArea; }

}  // namespace

CriterionOption TakeCriterion(const std::vector<std::string> &args, size_t &i, Criteria &criteria, std::string &why) {
  const std::string &a = args[i];
  if (a == "--anywhere") {
    criteria.anywhere = true;
    return CriterionOption::Taken;
  }
  const SearchCriterion *criterion = nullptr;
  for (const SearchCriterion &c : SearchCriteria) {
    if (a == c.option) criterion = &c;
  }
  if (criterion == nullptr && a != "--from-user") return CriterionOption::NotOne;
  if (i + 1 >= args.size()) {
    why = a + ": a value is missing";
    return CriterionOption::Bad;
  }
  const std::string &v = args[++i];
  long value = 0;
  if (criterion == nullptr) {
    if (!Number(v, 1, HighestReachableUser, value)) {
      why = "--from-user takes a user number from 1 to 32767";
      return CriterionOption::Bad;
    }
    criteria.from = static_cast<int32_t>(value);
    return CriterionOption::Taken;
  }
  switch (criterion->ask) {
    case CriterionAsk::Text:
    case CriterionAsk::Masked: {
      // As the menu's prompts take them: as long as they let be typed, a line upper-cased.
      std::string pattern = v.substr(0, PatternLength(*criterion));
      criteria.list.push_back(
          {criterion->type, criterion->ask == CriterionAsk::Text ? UpperCasedAscii(pattern) : pattern});
      return CriterionOption::Taken;
    }
    case CriterionAsk::Conference:
    case CriterionAsk::FileArea:
      if (!Number(v, 1, INT16_MAX, value)) {
        why = a + " takes a number from 1";
        return CriterionOption::Bad;
      }
      criteria.list.push_back({criterion->type, "", static_cast<int16_t>(value)});
      return CriterionOption::Taken;
    case CriterionAsk::Level:
      break;
  }
  int16_t compare = v[0] == '>' ? 1 : v[0] == '<' ? -1 : 0;
  std::string digits = v[0] == '>' || v[0] == '<' || v[0] == '=' ? v.substr(1) : v;
  if (!Number(digits, INT16_MIN, INT16_MAX, value)) {
    why = a + " takes N, =N, >N (at least N) or <N (at most N)";
    return CriterionOption::Bad;
  }
  criteria.list.push_back({criterion->type, "", static_cast<int16_t>(value), compare});
  return CriterionOption::Taken;
}

bool CriteriaFitDataSet(const Criteria &criteria, std::string &why) {
  for (const Criterion &c : criteria.list) {
    const SearchCriterion *criterion = FindCriterion(c.type);
    if (criterion == nullptr || !Numbered(*criterion)) continue;
    bool area = criterion->ask == CriterionAsk::FileArea;
    int16_t count = area ? TBNumberOfFileAreas : TBNumberOfMessageAreas;
    if (c.number > count) {
      why = std::string(area ? "file area " : "conference ") + std::to_string(c.number) + ": the BBS has " +
            std::to_string(count);
      return false;
    }
  }
  return true;
}

bool MatchesCriteria(const Criteria &criteria, int32_t user) {
  auto number = static_cast<int16_t>(user);
  if (criteria.list.empty()) return MatchUser(Search{SearchAll}, number);
  for (const Criterion &c : criteria.list) {
    Search search{c.type};
    CopyBounded(search.pattern, c.pattern.c_str(), sizeof search.pattern);
    search.anywhere = criteria.anywhere ? 1 : 0;
    search.number = c.number;
    search.compare = c.compare;
    if (!MatchUser(search, number)) return false;
  }
  return true;
}
