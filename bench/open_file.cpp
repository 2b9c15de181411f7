// What one open through the file layer costs, by its DOS path as the data layer composes
// it (the configured directory as written, then MWORK\USERS.DAT), opened for reading and
// writing and closed, against a bare open, fstat and close of the Linux path it finds.
// Three trees: all upper case; a home-like directory (home/sysop/bbs) with the BBS's
// upper-case names under it; every name lower case, so that MWORK and USERS.DAT are
// found only in another case. The trees' directories are dated an hour back, as those of
// an installation in use are: a directory changed a moment ago is never trusted to stay
// as it was listed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace {

struct Tree {
  const char *configured;  // under the temporary directory, as the sysop wrote it
  const char *on_disk;     // the file's relative path on disk
};

const Tree kTrees[] = {
    {"BBS", "BBS/MWORK/USERS.DAT"},
    {"home/sysop/bbs", "home/sysop/bbs/MWORK/USERS.DAT"},
    {"bbs", "bbs/mwork/users.dat"},
};

struct Trees {
  Trees() {
    for (const Tree &tree : kTrees) dir.Write(tree.on_disk, std::string(1024, 'u'));
    auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path)) {
      if (entry.is_directory()) std::filesystem::last_write_time(entry.path(), past);
    }
  }
  TempDir dir;
};

Trees &TheTrees() {
  static Trees trees;
  return trees;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Argument: the tree (0 upper case, 1 home-like, 2 lower case).
void BM_OpenThroughTheFileLayer(benchmark::State &state) {
  Trees &trees = TheTrees();
  const Tree &tree = kTrees[state.range(0)];
  std::string dos = trees.dir.path + "/" + tree.configured + "\\MWORK\\USERS.DAT";
  std::string linux_path = trees.dir.Path(tree.on_disk);
  int flags = PlatformOpenRead | PlatformOpenWrite;
  double layer_seconds = 0, bare_seconds = 0;
  struct stat st;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int fd = PlatformOpenFile(dos.c_str(), flags, kPlatformDenyNone);
    if (fd < 0) return state.SkipWithError("the file layer did not open the file");
    PlatformCloseFile(fd);
    auto t1 = std::chrono::steady_clock::now();
    int bare = open(linux_path.c_str(), O_RDWR | O_CLOEXEC);
    if (bare < 0 || fstat(bare, &st) != 0) std::abort();
    close(bare);
    auto t2 = std::chrono::steady_clock::now();
    layer_seconds += Seconds(t1 - t0);
    bare_seconds += Seconds(t2 - t1);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["open_us"] = layer_seconds * 1e6 / runs;
  state.counters["bare_us"] = bare_seconds * 1e6 / runs;
  state.counters["ratio"] = layer_seconds / bare_seconds;
}
BENCHMARK(BM_OpenThroughTheFileLayer)->ArgName("Tree")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
