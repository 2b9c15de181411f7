// Names made to collide in the name indexes: tests that need entries in one cluster of
// slots (moves on a Replace, wrap-around, a full home slot) build them here.
#pragma once
#include <cstdint>
#include <string>

// A name with the given TBHashIt value: prefix, a number, then two capitals chosen to
// reach the hash (the hash folds letters to capitals, so the name keeps its hash when
// a save capitalises it).
std::string NameWithHash(const std::string &prefix, int32_t hash);
