// The fuzz targets' environment (see fuzz_env.h).
#include "fuzz/support/fuzz_env.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/console.h"
#include "platform/stdout.h"
#include "tests/support/fake_clock.h"

namespace {

struct QuietConsole final : PlatformConsole {
  void Present(const Frame &) override {}
  void PresentSoon(const Frame &) override {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return 0; }
  bool KeyboardOpen() override { return false; }
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}
};

QuietConsole quiet_console;
bool startup_errors_throw = false;

void Sink(const char *text, size_t length) {
  if (startup_errors_throw && length > 0 && static_cast<unsigned char>(text[0]) == 0xFE) {
    throw StartupEnded{std::string(text, length)};
  }
}

}  // namespace

void FuzzSetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  static FakeClock clock;
  SetClock(&clock);
  FuzzQuietConsole();
  SetStdOutSink(Sink);
}

void FuzzQuietConsole() { SetConsole(&quiet_console); }

void FuzzFail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fputs("fuzz invariant broken: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  abort();
}

namespace {

// In memory where the system has a tmpfs: rewriting a file for every input on a disk
// file system waits for its blocks. The process works inside it, and the targets name
// their files relative to it: the door upper-cases every path it opens, and an absolute
// path in lower case ("/dev/shm/...") would send the resolver through each directory on
// the way for every open.
struct ScratchDir {
  ScratchDir() {
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
      base = std::filesystem::temp_directory_path();
    }
    path = (base / ("FERNWICK-FUZZ-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directories(path, error);
    if (error) FuzzFail("cannot make %s", path.c_str());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

ScratchDir &Scratch() {
  static ScratchDir dir;
  return dir;
}

// libFuzzer's flags that name a file or directory (the rest take numbers or names).
bool IsPathFlag(const std::string &flag) {
  for (const char *name : {"artifact_prefix", "exact_artifact_path", "dict", "features_dir", "merge_control_file",
                           "stop_file", "mutation_graph_file", "data_flow_trace", "seed_inputs"}) {
    if (flag == name) return true;
  }
  return false;
}

std::string Absolute(const std::string &cwd, const std::string &path) {
  return path.empty() || path[0] == '/' ? path : cwd + "/" + path;
}

}  // namespace

// libFuzzer reads and writes its corpus, inputs and findings by the paths it was given
// while the target runs in the scratch directory: every relative path among its
// arguments is made absolute first (findings go where they would have gone), then the
// process moves. -jobs and -workers are not for these targets: their logs would land
// in the scratch directory (fuzz/run.sh starts the workers itself).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  std::string cwd = std::filesystem::current_path().string();
  static std::vector<std::string> arguments;
  bool artifact_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (i > 0 && argument[0] != '-') {
      argument = Absolute(cwd, argument);
    } else if (i > 0 && argument.find('=') != std::string::npos) {
      std::string flag = argument.substr(1, argument.find('=') - 1);
      std::string value = argument.substr(argument.find('=') + 1);
      artifact_prefix = artifact_prefix || flag == "artifact_prefix";
      if (flag == "seed_inputs") {  // a comma-separated list, or @file
        std::string out;
        for (size_t from = 0; from <= value.size();) {
          size_t comma = std::min(value.find(',', from), value.size());
          std::string item = value.substr(from, comma - from);
          bool at = !item.empty() && item[0] == '@';
          out += (out.empty() ? "" : ",") + std::string(at ? "@" : "") + Absolute(cwd, item.substr(at ? 1 : 0));
          from = comma + 1;
        }
        value = out;
      } else if (IsPathFlag(flag)) {
        value = Absolute(cwd, value);
      }
      argument = "-" + flag + "=" + value;
    }
    arguments.push_back(argument);
  }
  if (!artifact_prefix) arguments.push_back("-artifact_prefix=" + cwd + "/");
  static std::vector<char *> pointers;
  for (std::string &argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();
  if (chdir(Scratch().path.c_str()) != 0) FuzzFail("cannot enter %s", Scratch().path.c_str());
  return 0;
}

const std::string &FuzzDir() {
  static const std::string here = ".";
  return here;
}

std::string FuzzWriteFile(const std::string &name, const uint8_t *data, size_t size) {
  std::string path = FuzzDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {  // its directory is new
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    out.open(path, std::ios::binary | std::ios::trunc);
  }
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  if (!out) FuzzFail("cannot write %s", path.c_str());
  return path;
}

void FuzzStartupErrorsThrow(bool on) { startup_errors_throw = on; }

FuzzParts::FuzzParts(const uint8_t *data, size_t size, size_t most) {
  std::string all(reinterpret_cast<const char *>(data), size);
  size_t from = 0;
  while (count + 1 < most && count + 1 < sizeof part / sizeof part[0]) {
    size_t at = all.find("\n--\n", from);
    if (at == std::string::npos) break;
    part[count++] = all.substr(from, at - from);
    from = at + 4;
  }
  part[count++] = all.substr(from);
}
