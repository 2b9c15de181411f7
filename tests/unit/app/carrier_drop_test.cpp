// The caller's carrier dropping at every key wait of an editing session with a rename, a
// validation that saves and posts, more edits and the save. Each run is a child process,
// since the door ends on a lost carrier; it ends with status 0, its streams hold no lock
// when the exit routines begin, and the files are exactly as before the session, as
// after the validation, or (past the last key) as after the save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/editor.h"
#include "app/state.h"
#include "tests/unit/app/editing_fixture.h"

namespace {

const char *const kFiles[] = {"MWORK/USERS.DAT", "MWORK/USERS.IDX", "MWORK/ALIAS.IDX", "MWORK/USERS.SPM",
                              "MWORK/MCONF.DAT", "MWORK/M0001.HDR", "MWORK/M0001.TXT", "SYSDAT1.DAT"};
// The session: a rename, a level, an address, V (saves and posts), an alias, a phone
// number, a password, a birthday and an expiry date, Enter.
const std::string kBeforeValidation = "nrobert ray\rs42\r@12 main street\r\rspringfield\r\r\r12345\r";
const std::string kAfterValidation = "aBobby tables\r#5551234567\rpnew pass\rb010290\rx123199\r\r";

struct CarrierDrops : EditingTest {
  CarrierDrops() {
    std::string message = temp.Write("welcome.txt", "Welcome aboard\n\nThe sysop\n");
    ValidationConference = 1;
    std::strcpy(ValidationMessageFile, message.c_str());
    ValidationLevel = 30;
    ValidationTime = 90;
    StartCaller();
  }

  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const char *f : kFiles) files[f] = temp.Read(f);
    return files;
  }

  // Puts back the files that differ from the image (in place: the open descriptors
  // stay on them).
  void Restore(const std::map<std::string, std::string> &image) {
    for (const auto &[name, bytes] : image)
      if (temp.Read(name) != bytes) temp.Write(name, bytes);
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
  std::map<std::string, std::string> before = Files();
  std::string held;
  // The images: after the validation (Esc then leaves without a question), after it all.
  ASSERT_EQ(Run(kBeforeValidation + "v\x1b", 1000, &held), 0);
  std::map<std::string, std::string> validated = Files();
  Restore(before);
  const std::string keys = kBeforeValidation + "v" + kAfterValidation;
  ASSERT_EQ(Run(keys, 1000, &held), 0);
  std::map<std::string, std::string> saved = Files();
  ASSERT_NE(validated, before);
  ASSERT_NE(saved, validated);

  const size_t validation_key = kBeforeValidation.size() + 1;
  for (size_t drop = 1; drop <= keys.size() + 1; ++drop) {
    SCOPED_TRACE("carrier lost before key " + std::to_string(drop));
    Restore(before);
    int status = Run(keys, drop, &held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(held, "");
    std::map<std::string, std::string> now = Files();
    const auto &expected = drop <= validation_key ? before : drop <= keys.size() ? validated : saved;
    for (const char *f : kFiles) EXPECT_TRUE(now[f] == expected.at(f)) << f << " is not as it should be";
  }
}
