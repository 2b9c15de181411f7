// The conference and file-area pickers: pages of 34 numbered names (two columns of 17),
// a number typed on row 22 picks, Enter pages on (and wraps to the first page), Q quits.
#pragma once
#include <cstdint>

bool PickConference(const char *label, int16_t &number, bool private_only);
bool PickFileArea(const char *label, int16_t &number, bool private_only);
