// fernwick-check DIR BEFORE [LOG...]: checks the data set under DIR against BEFORE, a
// copy made before the test nodes ran, and the nodes' logs (tests/support/dataset_check.h).
// Prints the counts of operations, checks and faults and the problems found; exit status
// 0 when there are none, 1 when there are, 2 for bad arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dataset_check.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fernwick-check DIR BEFORE [LOG...]\n");
    return 2;
  }
  std::vector<std::string> logs(argv + 3, argv + argc);
  DataSetCounts counts = CheckDataSet(argv[1], argv[2], logs);
  std::fputs(FormatDataSetCounts(counts).c_str(), stdout);
  constexpr size_t kShown = 40;
  for (size_t i = 0; i < counts.problems.size() && i < kShown; ++i)
    std::printf("problem: %s\n", counts.problems[i].c_str());
  if (counts.problems.size() > kShown) std::printf("... and %zu more problems\n", counts.problems.size() - kShown);
  return counts.problems.empty() ? 0 : 1;
}
