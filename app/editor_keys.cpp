// The editor's browsing keys: Enter, Esc and Q leave, the previous and next keys move
// on, O writes the user to the output file. Further key tables join EditorKeyTables;
// each way out is its own routine, so that what a leaving key does with unsaved changes
// has one place.
#include <iterator>

#include "app/edit_keys.h"
#include "app/editor.h"
#include "app/prompts.h"
#include "app/report.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "door/output.h"
#include "door/ui.h"
#include "platform/clock.h"
#include "platform/keys.h"

namespace {
EditorAction Leave(uint8_t next) { return {EditorAction::Leave, next}; }

// Leaving by any key but Enter saves only when the operator says so.
EditorAction LeaveAsking(uint8_t next) {
  uint8_t save = 0;
  if (Editing.changed && PromptYesNo("Save changes to this user", save) && save) SaveUser();
  return Leave(next);
}

EditorAction Enter() {
  if (Editing.changed) SaveUser();
  return Leave(ScreenSearchForward);
}
EditorAction Next() { return LeaveAsking(ScreenSearchForward); }
EditorAction Previous() { return LeaveAsking(ScreenSearchBackward); }
EditorAction Menu() { return LeaveAsking(ScreenSearchMenu); }

// The record as it stands in the buffer, unsaved edits included.
EditorAction Output() {
  if (OpenReportFile(OutputFile) && WriteReportLine(OutputFile, true) == ScreenSearchForward) {
    TDGotoXY(48, 22);
    TDSetColor(14, 0);
    TDPuts(" Dumped");
    FlushLocalScreen();  // shown before the pause, not after it
    Clock().DelayMs(1000);
  }
  return {EditorAction::Prompt, 0};
}

constexpr EditorKey kBrowseKeys[] = {
    {kKeyEnter, Enter}, {kKeyEsc, Menu}, {'Q', Menu},     {'>', Next},     {'+', Next},     {'=', Next},
    {'.', Next},        {'<', Previous}, {'-', Previous}, {'_', Previous}, {',', Previous}, {'O', Output},
};
}  // namespace

const std::span<const EditorKey> EditorKeyTables[] = {kBrowseKeys, EditorCommandKeys};
const int EditorKeyTableCount = static_cast<int>(std::size(EditorKeyTables));
