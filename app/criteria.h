// The search criteria as one table: each criterion's menu key and line, how the menu asks
// its value, how long a pattern may be, fernwick-admin's option for it and its test of a
// user; and the search itself as a value the test takes. The menu (app/menu.h), the
// matching (app/match.h) and fernwick-admin's criteria options all read the table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "bbsdata/users.h"

enum : uint8_t {
  SearchByNameOrAlias = 0,
  SearchByPassword = 1,
  SearchByPhone = 2,
  SearchByAddress = 3,
  SearchByBirthDate = 4,
  SearchByLevel = 5,
  SearchByExpireDate = 6,
  SearchByConferenceAccess = 7,
  SearchByCoSysop = 8,
  SearchByFileAreaAccess = 9,
  SearchAll = 10,  // every user: the menu's select by number, a command without criteria
};

inline constexpr int SearchPatternSize = 61;

// A search: the criterion and its value.
struct Search {
  uint8_t type = 0;
  char pattern[SearchPatternSize] = {};
  uint8_t anywhere = 0;  // 1: a text test's pattern may stand anywhere in the field
  int16_t number = 0;    // the security level, conference or file area looked for
  int16_t compare = 0;   // the level: -1 at most, 0 equal, +1 at least number
};

// How the menu asks a criterion's value: a line (upper-cased, as the test upper-cases the
// field), a masked line (as typed), a level with its comparison, or a picked conference
// or file area.
enum class CriterionAsk : uint8_t { Text, Masked, Level, Conference, FileArea };

struct SearchCriterion {
  uint8_t type;
  int key;              // the menu's key
  const char *caption;  // the menu's line
  CriterionAsk ask;
  const char *label;     // the prompt's or the picker's
  int prompt_size;       // Text: the line prompt's size, one more than a pattern holds
  const char *mask;      // Masked: the mask, as long as a pattern
  const char *anywhere;  // Text: the Anywhere question, nullptr when the test has none
  bool private_only;     // Conference, FileArea: the picker offers only private ones
  const char *option;    // fernwick-admin's option
  // Whether the record of user satisfies the search (reading the access matrices as
  // needed).
  bool (*matches)(const Search &search, int16_t user, const USERSDATA &record);
};

// In the menu's order.
extern const std::span<const SearchCriterion> SearchCriteria;
// The criterion of a search type; nullptr for SearchAll and unknown types.
const SearchCriterion *FindCriterion(uint8_t type);
// The longest pattern a criterion takes: what its prompt lets be typed.
size_t PatternLength(const SearchCriterion &criterion);
