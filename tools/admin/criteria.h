// The search menu's criteria as fernwick-admin's options, shared by the commands that
// pick users (export, set, validate), from the criteria table (app/criteria.h): each one
// the door's own test, MatchUser with a search as the menu sets it, so that a command
// reaches exactly the users a search of the door finds, in the same order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Criterion {
  uint8_t type;
  std::string pattern;
  int16_t number = 0;
  int16_t compare = 0;
};

struct Criteria {
  std::vector<Criterion> list;  // all must hold; none: every user
  bool anywhere = false;
  int32_t from = 1;  // --from-user
};

// The options' help lines, for each command's --help.
extern const char CriteriaHelp[];

enum class CriterionOption { NotOne, Taken, Bad };
// When args[i] is a criterion's option: Taken, with i moved onto its value (if it has
// one); Bad with why set when its value is wrong or missing; NotOne otherwise.
CriterionOption TakeCriterion(const std::vector<std::string> &args, size_t &i, Criteria &criteria, std::string &why);
// Once the data set is open: false with why set for a conference or file area the BBS
// does not have.
bool CriteriaFitDataSet(const Criteria &criteria, std::string &why);
// Whether user satisfies every criterion; the user's record is then in TBUsers_Dat.Data
// as the last test read it.
bool MatchesCriteria(const Criteria &criteria, int32_t user);
