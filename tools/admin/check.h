// fernwick-admin check: every disagreement between the user file, the name indexes, the
// rights matrices and the message base, one line each with the file, the record or
// slot and what was expected, then a summary line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "tools/admin/dataset.h"

using ProblemSink = std::function<void(const std::string &line)>;

// The problems of one name index (which 0: USERS.IDX, 1: ALIAS.IDX) against the users.
void CheckIndex(int which, const UserNames &users, const IndexTable &table, const ProblemSink &problem);
// Checks the open data set, printing each problem and the summary to standard output;
// the number of problems.
int64_t CheckDataSet();
