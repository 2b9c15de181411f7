// Catches what the data layer reports through TBErrorRoutine: while one of these lives,
// the routine records each formatted message and returns (so the reporting operation goes
// on as it does under a replaced routine) instead of ending the program.
#pragma once
#include <string>
#include <vector>

struct ErrorCapture {
  ErrorCapture();
  ~ErrorCapture();  // puts the previous routine back
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;

  std::vector<std::string> messages;
};
