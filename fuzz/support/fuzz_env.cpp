// The fuzz targets' environment (see fuzz_env.h).
#include "fuzz/support/fuzz_env.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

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
// file system waits for its blocks. Named in capitals, as the DOS paths the door builds
// from it are, so they resolve without searching the directory.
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

}  // namespace

const std::string &FuzzDir() {
  static ScratchDir dir;
  return dir.path;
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
