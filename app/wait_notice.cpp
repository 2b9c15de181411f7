// Row 23 as the data layer's wait notices use it (see wait_notice.h): the row's cells
// saved before the first notice of a wait and restored when it ends.
#include "app/wait_notice.h"

#include <cstdint>
#include <cstdio>

#include "bbsdata/fileio.h"
#include "door/ui.h"

namespace {

constexpr int16_t kRow = 23;
constexpr int16_t kAttribute = 0x0E;  // yellow on black, apart from the prompts' colours
uint8_t saved[2 * Frame::Columns];
bool showing = false;

void ShowWaitNotice(const char *waiting_for) {
  if (waiting_for) {
    if (!showing) UISave(kRow, 1, kRow, Frame::Columns, saved);
    showing = true;
    char text[Frame::Columns + 1];
    std::snprintf(text, sizeof text, "%s", waiting_for);
    UIFill(kRow, 1, kRow, Frame::Columns, ' ', kAttribute);
    UIOutStr(kRow, 1, text);
  } else if (showing) {
    UIRestore(kRow, 1, kRow, Frame::Columns, saved);
    showing = false;
  }
  FlushLocalScreen();
}

}  // namespace

void InstallWaitNotice() { WaitNoticeRoutine = ShowWaitNotice; }
