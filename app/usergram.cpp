// SendUsergram: the screen with its ruler, the typed lines into a temporary file, and
// the question that turns it into the user's usergram or throws it away.
#include "app/usergram.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/audit.h"
#include "app/editor.h"
#include "app/operator.h"
#include "app/prompts.h"
#include "app/state.h"
#include "app/text.h"
#include "app/title.h"
#include "app/user_edit.h"
#include "bbsdata/fileio.h"
#include "bbsdata/users.h"
#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/screen_text.h"
#include "platform/files.h"

namespace {
constexpr int kFirstRow = 5, kLastRow = 19;  // lines 1 to 15
constexpr int16_t kLineSize = 76;            // 75 characters, the ruler's width

// The temporary file of the usergram being typed or asked about. The door can end at
// any of those key waits (the carrier lost, the time up, a signal); an exit routine then
// removes the file (still open is no matter) instead of leaving it half-typed in DISPLAY.
char pending_path[kDosPathSize];

void DropPendingUsergram() {
  if (pending_path[0] != '\0') PlatformDeleteFile(pending_path);
  pending_path[0] = '\0';
}

bool PathUnderDisplay(char *path, const char *name) {
  size_t dir = std::strlen(TBNode1sMainDirectory);
  size_t separator = dir > 0 && TBNode1sMainDirectory[dir - 1] == '\\' ? 0 : 1;
  // Checked here because TBMakePathName reports an overlong path as a data-file error;
  // a usergram that cannot be stored is refused with a message instead.
  if (dir + separator + std::strlen(name) > 80) {
    path[0] = '\0';
    errno = ENAMETOOLONG;
    return false;
  }
  TBMakePathName(path, TBNode1sMainDirectory, name);
  return true;
}
}  // namespace

bool UsergramPath(char *path, int16_t user) {
  char name[32];
  std::snprintf(name, sizeof name, "DISPLAY\\%d.BBS", user);
  return PathUnderDisplay(path, name);
}

bool UsergramTemporaryPath(char *path, int16_t user) {
  char name[64];
  std::snprintf(name, sizeof name, "DISPLAY\\%d-%d-%lld.$$$", user, TDNode,
                static_cast<long long>(PlatformProcessId()));
  return PathUnderDisplay(path, name);
}

// A kill can leave the temporary file beside the waiting one (docs/kill-states.md).
void SendUsergram() {
  if (ReadOnlyByNow()) {
    TellOnPromptRow("%s", kReadOnlyUser);
    return;
  }
  char temporary[kDosPathSize], final_name[kDosPathSize];
  FSFILE *file = nullptr;
  if (UsergramTemporaryPath(temporary, CurrentUser) && UsergramPath(final_name, CurrentUser)) {
    file = fsopen(temporary, "wt", SH_DENYWR);
  }
  if (file == nullptr) {
    // Said before the screen asks for lines, so that none is typed in vain.
    TellOnPromptRow("Unable to send the usergram: %s", std::strerror(errno != 0 ? errno : EIO));
    return;
  }
  [[maybe_unused]] static const bool armed = atexit(DropPendingUsergram) == 0;
  CopyBounded(pending_path, temporary, sizeof pending_path);

  char name[sizeof TBUsers_Dat.Data.Name];
  CopyForScreen(name, sizeof name, TBUsers_Dat.Data.Name, sizeof TBUsers_Dat.Data.Name);
  ShowTitle();
  TDGotoXY(1, 3);
  TDSetColor(2, 0);
  TDPrintf("Sending Usergram to: %s", name);
  TDGotoXY(1, 4);
  TDSetColor(15, 0);
  TDPrintf("   |%s|", std::string(kLineSize - 1, '-').c_str());

  int lines = 0;
  bool written = true;
  int write_error = 0;
  auto failed = [&] {
    if (written) write_error = errno != 0 ? errno : EIO;
    written = false;
  };
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    TDGotoXY(1, static_cast<int16_t>(row));
    TDSetColor(13, 0);
    TDPrintf("%2d", row - kFirstRow + 1);
    TDSetColor(15, 0);
    TDPuts(": ");
    TDSetColor(3, 0);
    char line[kLineSize];
    TDGets(line, kLineSize);
    if (line[0] == '\0') break;
    ++lines;
    // Text mode: each line end reaches the file as CR LF, as the BBS reads it.
    errno = 0;
    if (fsputs(line, file) < 0 || fsputs("\n", file) < 0) failed();
  }
  errno = 0;
  if (fsputs("@PAUSE@\n", file) < 0) failed();
  fsclose(file);

  if (lines == 0) {
    DropPendingUsergram();
    return;
  }
  // A usergram cut short by a full disk is not left for the user as if it were whole,
  // nor dropped without a word after the sysop typed it.
  int error = write_error;
  if (written) {
    uint8_t send = 1;
    PromptYesNo("Send Message", send);
    if (!send) {
      DropPendingUsergram();
      return;
    }
    // The rename replaces a waiting usergram in one step: deleting it first, as DOS had
    // to, would lose it when the rename then fails.
    if (PlatformRenameFile(temporary, final_name)) {
      pending_path[0] = '\0';
      AuditUsergramSent(CurrentUser);
      return;
    }
    error = errno;
  }
  DropPendingUsergram();
  // A disk or permission fault, not the configuration's: the reason in red on the prompt
  // row, one key, and the editor goes on.
  TellOnPromptRow("Unable to send the usergram: %s", std::strerror(error));
}
