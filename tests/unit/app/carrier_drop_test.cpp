// The caller's carrier dropping at every key wait of two editing sessions: a rename, a
// validation that saves and posts, more edits and the save; and the access editors'
// questions, a usergram and the report prompt. Each run is a child process, since the
// door ends on a lost carrier; it ends with status 0, its streams hold no lock when the
// exit routines begin, and the files are exactly as the keys before the drop left them
// (as before the session, or as after the last step whose writing key was read).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/editor.h"
#include "app/state.h"
#include "tests/unit/app/editing_fixture.h"

namespace {

const char *const kFiles[] = {"MWORK/USERS.DAT", "MWORK/USERS.IDX", "MWORK/ALIAS.IDX", "MWORK/USERS.SPM",
                              "MWORK/USERS.SPF", "MWORK/MCONF.DAT", "MWORK/M0001.HDR", "MWORK/M0001.TXT",
                              "SYSDAT1.DAT",     "DISPLAY/3.BBS",   "OUT.RPT"};

// The first session: a rename, a level, an address, V (saves and posts), an alias, a
// phone number, a password, a birthday and an expiry date, Enter.
const std::string kBeforeValidation = "nrobert ray\rs42\r@12 main street\r\rspringfield\r\r\r12345\r";
const std::string kAfterValidation = "aBobby tables\r#5551234567\rpnew pass\rb010290\rx123199\r\r";

// The files by name; a missing one has no value.
using Image = std::map<std::string, std::optional<std::string>>;

// A part of a session: its keys, the last of which makes it write, and the keys that
// lead from there out of the editor without writing more.
struct Step {
  std::string keys, closer;
};

struct CarrierDrops : EditingTest {
  CarrierDrops() {
    std::string message = temp.Write("welcome.txt", "Welcome aboard\n\nThe sysop\n");
    ValidationConfig.conference = 1;
    std::strcpy(ValidationConfig.message_file, message.c_str());
    ValidationConfig.level = 30;
    ValidationConfig.time = 90;
    StartCaller();
  }

  Image Files() {
    Image files;
    for (const char *f : kFiles) files[f] = temp.Exists(f) ? std::optional(temp.Read(f)) : std::nullopt;
    return files;
  }

  // Puts back the files that differ from the image (in place: the open descriptors
  // stay on them), removing those it does not have.
  void Restore(const Image &image) {
    for (const auto &[name, bytes] : image) {
      if (!bytes) {
        std::filesystem::remove(dir + name);
      } else if (!temp.Exists(name) || temp.Read(name) != *bytes) {
        temp.Write(name, *bytes);
      }
    }
  }

  // The session of the steps and the ending keys, the carrier lost before each of its
  // keys in turn and then never: the files as the steps whose writing key was read left
  // them. The image after each step is that of a run of the steps up to it and its closer.
  // The image after the last step.
  Image Sweep(const std::vector<Step> &steps, const std::string &ending) {
    const Image before = Files();
    std::string held, keys;
    std::vector<Image> images = {before};
    std::vector<size_t> ends;
    for (const Step &step : steps) {
      keys += step.keys;
      ends.push_back(keys.size());
      Restore(before);
      EXPECT_EQ(Run(keys + step.closer, 1000, &held), 0) << "the keys to step " << ends.size();
      images.push_back(Files());
      EXPECT_TRUE(images.back() != images[images.size() - 2]) << "step " << ends.size() << " wrote nothing";
    }
    keys += ending;
    for (size_t drop = 1; drop <= keys.size() + 1; ++drop) {
      SCOPED_TRACE("carrier lost before key " + std::to_string(drop));
      Restore(before);
      int status = Run(keys, drop, &held);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(held, "");
      size_t done = 0;
      while (done < ends.size() && ends[done] < drop) ++done;
      Image now = Files();
      for (const char *f : kFiles) EXPECT_TRUE(now[f] == images[done].at(f)) << f << " is not as it should be";
      EXPECT_EQ(UsergramTemporaries(), std::vector<std::string>{}) << "a usergram's temporary file is left";
    }
    Restore(before);
    return images.back();
  }

  // Runs the editor in a child on the keys, one a second; the carrier goes half a second
  // before key drop_before (1-based; past the last key: never). The child's exit status.
  int Run(const std::string &keys, size_t drop_before, std::string *held) {
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      static int report = out[1];
      // Runs first among the exit routines (registered last): the streams are still open.
      atexit([] {
        // Another process tries each file's lock; it reports the files it found held.
        int found[2];
        if (pipe(found) != 0) _exit(3);
        pid_t probe = fork();
        if (probe == 0) {
          std::string held_files;
          for (const char *f : kFiles) {
            int fd = open((std::string(TBNode1sMainDirectory) + f).c_str(), O_RDWR | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) != 0) held_files += std::string(" ") + f;
          }
          _exit(write(found[1], held_files.data(), held_files.size()) < 0 ? 3 : 0);
        }
        close(found[1]);
        char buffer[256];
        for (ssize_t n; (n = read(found[0], buffer, sizeof buffer)) > 0;)
          if (write(report, buffer, static_cast<size_t>(n)) < 0) _exit(3);
        waitpid(probe, nullptr, 0);
      });
      int64_t start = clock.Milliseconds();
      for (size_t i = 0; i < keys.size(); ++i) console.TypeAt(start + 1000 * static_cast<int64_t>(i + 1), keys[i]);
      if (drop_before <= keys.size()) line.carrier_lost_at = start + 1000 * static_cast<int64_t>(drop_before) - 500;
      EditUser();
      exit(0);
    }
    close(out[1]);
    held->clear();
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) held->append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = -1;
    waitpid(child, &status, 0);
    return status;
  }
};

}  // namespace

TEST_F(CarrierDrops, AtEveryKeyOfAnEditAndAValidation) {
  Sweep({{kBeforeValidation + "v", "\x1b"}, {kAfterValidation, ""}}, "");
}

// A file area number out of range, then areas 5 and 7 granted; conference 2 (private)
// granted, not queued, made co-sysop, conference 1 queued with its co-sysop question
// left unanswered; a three-line usergram sent; the record appended to an existing
// report file, twice.
TEST_F(CarrierDrops, AtEveryKeyOfTheAccessEditorsAUsergramAndTheReportPrompt) {
  temp.Write("OUT.RPT", "an earlier report\n");
  const std::string back = "q\r\x1b";
  Image last = Sweep({{"f99\r5\ry", back},
                      {"7\ry", back},
                      {"q\rc2\ryny", back},
                      {"1\ry\r", back},
                      {"q\r!Hello Bob\rSee you soon\rBring the manual\r\ry", "\x1b"},
                      {"o" + dir + "OUT.RPT\ra", "\x1b"},
                      {"o", "\x1b"}},
                     "\x1b");
  EXPECT_EQ(last["DISPLAY/3.BBS"], "Hello Bob\r\nSee you soon\r\nBring the manual\r\n@PAUSE@\r\n");
  ASSERT_TRUE(last["OUT.RPT"].has_value());
  EXPECT_TRUE(last["OUT.RPT"]->starts_with("an earlier report\n3      Bob Ray ")) << *last["OUT.RPT"];
  EXPECT_EQ(std::count(last["OUT.RPT"]->begin(), last["OUT.RPT"]->end(), '\n'), 3);
}
