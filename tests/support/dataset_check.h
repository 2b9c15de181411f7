// The data-set checker of the load tests: reads a BBS data set after a run, beside a copy
// taken before it and the logs of the test nodes (load_ops.h), and verifies every record
// byte by byte against what the logged operations must have left, the name indexes, the
// message base and the counters. Used by tests/node/fernwick-check.cpp and the soak test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DataSetCounts {
  // Operations found in the logs.
  uint64_t userWrites = 0, spmWrites = 0, sysdatWrites = 0, renames = 0, posts = 0, postsRefused = 0;
  uint64_t doorChanges = 0, doorPosts = 0;  // what the door's saves changed, its messages
  // Checks made.
  uint64_t userRecords = 0, spmRecords = 0, spfBytes = 0, sysdatRecords = 0, conferences = 0;
  uint64_t indexEntries = 0, indexUsers = 0, headers = 0, texts = 0, stampsChecked = 0;
  uint64_t lockRanges = 0;
  // Faults found.
  uint64_t tornRecords = 0, lostUpdates = 0;
  std::vector<std::string> problems;
};

// dir: the data set (node 1's main directory); before: a copy of it made before the run;
// logs: the nodes' log files. The sum of problems is the verdict: none means the data set
// is exactly what the logged operations make of the copy.
DataSetCounts CheckDataSet(const std::string &dir, const std::string &before, const std::vector<std::string> &logs);
// The counts as lines for a report (operations, checks, faults).
std::string FormatDataSetCounts(const DataSetCounts &counts);
