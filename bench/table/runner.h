// Running one benchmark program as a child and reading back what it measured: each run's
// name with its numbers (times, counters) from the program's JSON output. The JSON reader
// is json.h; the table that uses the figures is table.cpp.
#pragma once
#include <map>
#include <string>
#include <vector>

struct BenchmarkRun {
  std::string name;                       // e.g. "BM_UsersDatScan/IsShare:1/min_time:2.000"
  std::map<std::string, double> numbers;  // real_time, cpu_time, iterations, the counters
  std::string time_unit;                  // of real_time and cpu_time: "ns", "us", "ms", "s"
  std::string error;                      // the run's own error message, if it reported one
};

struct ProgramResult {
  std::string problem;  // empty when the program ran to its end and its output was read
  std::vector<BenchmarkRun> runs;
  // The first run whose name starts with prefix; null when none did.
  const BenchmarkRun *Find(const std::string &prefix) const;
};

// Runs program with --benchmark_filter=filter and JSON output on a pipe; its standard
// error is the table's, so what goes wrong inside it is seen.
ProgramResult RunBenchmarkProgram(const std::string &program, const std::string &filter);
