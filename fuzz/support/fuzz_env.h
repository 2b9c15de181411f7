// What every fuzz target runs on: the fake clock (the data layer's retry pauses take no
// real time), a console that shows nothing and has no keys, standard output swallowed,
// a scratch directory of the process as its working directory, and the check that turns a broken invariant into
// a finding. The targets themselves are fuzz/<name>.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Once per process, from each target's first input on.
void FuzzSetUp();
// Puts the console that shows nothing and has no keys back (fuzz_keys.h replaces it).
void FuzzQuietConsole();

// A finding: the message on stderr, then abort (libFuzzer keeps the input).
[[noreturn]] void FuzzFail(const char *format, ...) __attribute__((format(printf, 1, 2)));
#define FUZZ_CHECK(condition, ...)           \
  do {                                       \
    if (!(condition)) FuzzFail(__VA_ARGS__); \
  } while (0)

// The process's scratch directory, its working directory from the start on (removed when
// the process ends normally), as a relative path, and a whole file written into it (name
// may hold '/': directories are made); the file's path relative to the working directory.
const std::string &FuzzDir();
std::string FuzzWriteFile(const std::string &name, const uint8_t *data, size_t size);
inline std::string FuzzWriteFile(const std::string &name, const std::string &bytes) {
  return FuzzWriteFile(name, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

// The door's start-up ends the program on a bad file (a message beginning with 0xFE,
// then exit status 1). While a target runs start-up code, that message is thrown as this
// instead, from standard output, before the exit is reached.
struct StartupEnded {
  std::string message;
};
void FuzzStartupErrorsThrow(bool on);

// Splits an input into parts at each "\n--\n" (several files from one input).
struct FuzzParts {
  FuzzParts(const uint8_t *data, size_t size, size_t most);
  std::string part[8];
  size_t count = 0;
};
