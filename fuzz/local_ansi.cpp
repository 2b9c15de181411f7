// Fuzz target: the local ANSI interpreter (LocalAnsiPutch) fed arbitrary caller output.
// After every byte the cursor is inside the window and the status rows hold what they
// held; the same bytes split into separate output calls give the same screen and state
// (split at every boundary when there are at most 16 bytes, else at three boundaries the
// input chooses, so that over many inputs every boundary is tried);
// and a numeric parameter above 32767 acts as any other above it (it saturates, never
// wraps), checked by turning each such digit run into nines of the same length.
#include <cstdint>
#include <cstring>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/ui.h"
#include "fuzz/support/fuzz_env.h"

namespace {

struct Outcome {
  Frame frame;
  int16_t state, saved_row, saved_column, fore, back;
  // Field by field, the screen as one block: a comparison a cell at a time costs more
  // than the interpreter it checks in this build.
  bool operator==(const Outcome &other) const {
    return state == other.state && saved_row == other.saved_row && saved_column == other.saved_column &&
           fore == other.fore && back == other.back && frame.cursor_row == other.frame.cursor_row &&
           frame.cursor_column == other.frame.cursor_column && frame.cursor_visible == other.frame.cursor_visible &&
           std::memcmp(frame.video, other.frame.video, sizeof frame.video) == 0;
  }
};

// The screen before the bytes: a window pattern the mode chooses, a guard on the status
// rows, the cursor on a window row, or on row 24 or 25 as standard output may leave it.
// Each mode's cells are made once and copied in after.
void Start(uint8_t mode) {
  static uint8_t made[256][Frame::Bytes];
  static bool ready[256];
  if (!ready[mode]) {
    for (int row = 1; row <= Frame::Rows; ++row) {
      for (int column = 1; column <= Frame::Columns; ++column) {
        uint8_t *cell = made[mode] + Frame::Offset(row, column);
        cell[0] = row >= 24 ? 0xB1 : static_cast<uint8_t>('a' + (row + column + mode) % 26);
        cell[1] = row >= 24 ? 0x4E : static_cast<uint8_t>(mode & 0x77);
      }
    }
    ready[mode] = true;
  }
  std::memcpy(LocalScreen().video, made[mode], Frame::Bytes);
  int16_t row = (mode & 0x80) ? static_cast<int16_t>(24 + (mode & 1)) : static_cast<int16_t>(1 + mode % 23);
  UICursorMove(row, static_cast<int16_t>(1 + (mode * 7) % 80));
  StatusLineShown = (mode & 0x40) ? 1 : 0;
  StatusLineHelp = (mode & 0x20) ? 1 : 0;
  UIFore = 7;
  UIBack = 0;
  LocalAnsiHeld = 0;
  LocalAnsiSavedRow = LocalAnsiSavedColumn = 1;
}

Outcome Now() { return {LocalScreen(), LocalAnsiHeld, LocalAnsiSavedRow, LocalAnsiSavedColumn, UIFore, UIBack}; }

bool SameStatusRows(const Frame &a, const Frame &b) {
  return std::memcmp(a.video + Frame::Offset(24, 1), b.video + Frame::Offset(24, 1), 2 * 2 * Frame::Columns) == 0;
}

// One byte at a time, with the invariants checked after each.
Outcome Feed(uint8_t mode, const std::string &bytes) {
  Start(mode);
  Frame status = LocalScreen();  // rows 24-25 as they must stay
  bool repaired = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    LocalAnsiPutch(static_cast<uint8_t>(bytes[i]));
    const Frame &screen = LocalScreen();
    FUZZ_CHECK(
        screen.cursor_row >= 1 && screen.cursor_row <= 23 && screen.cursor_column >= 1 && screen.cursor_column <= 80,
        "cursor at row %d column %d after byte %zu", screen.cursor_row, screen.cursor_column, i);
    if (i == 0 && (mode & 0x80)) {
      // Standard output had written below the window: the first byte repaints the
      // status rows, which then stay as repainted.
      repaired = true;
      status = screen;
    }
    FUZZ_CHECK(SameStatusRows(screen, status), "status rows changed by byte %zu (repaired %d)", i, repaired);
    FUZZ_CHECK(LocalAnsiHeld >= 0 && LocalAnsiHeld < 255, "escape state %d", LocalAnsiHeld);
    FUZZ_CHECK(UIFore >= 0 && UIFore <= 15 && UIBack >= 0 && UIBack <= 15, "colours %d/%d", UIFore, UIBack);
  }
  return Now();
}

// The same bytes through the door's output calls: TDPuts up to split, TDPrintf after it
// (NUL bytes, which neither passes, through TDPutch).
Outcome FeedSplit(uint8_t mode, const std::string &bytes, size_t split) {
  Start(mode);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at < split ? split : bytes.size();
    size_t nul = bytes.find('\0', at);
    if (nul < end) end = nul;
    if (end == at) {
      TDPutch(0);
      ++at;
      continue;
    }
    std::string piece = bytes.substr(at, end - at);
    if (at < split) {
      TDPuts(piece.c_str());
    } else {
      for (size_t p = 0; p < piece.size(); p += 1000) TDPrintf("%s", piece.substr(p, 1000).c_str());
    }
    at = end;
  }
  return Now();
}

// Each run of digits worth more than 32767 becomes as many nines.
std::string Saturated(const std::string &bytes, bool &changed) {
  std::string out = bytes;
  changed = false;
  for (size_t i = 0; i < out.size();) {
    if (out[i] < '0' || out[i] > '9') {
      ++i;
      continue;
    }
    size_t end = i;
    int64_t value = 0;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') {
      value = value * 10 + (out[end] - '0');
      if (value > 1000000) value = 1000000;
      ++end;
    }
    if (value > 32767) {
      for (size_t k = i; k < end; ++k) out[k] = '9';
      changed = true;
    }
    i = end;
  }
  return out;
}

// Digits shown as text differ between the two inputs by design; compare them as nines.
Outcome DigitsAsNines(Outcome outcome) {
  for (int i = 0; i < Frame::Bytes; i += 2) {
    if (outcome.frame.video[i] >= '0' && outcome.frame.video[i] <= '9') outcome.frame.video[i] = '9';
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  if (size < 1) return 0;
  uint8_t mode = data[0];
  std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);

  Outcome whole = Feed(mode, bytes);

  if (bytes.size() <= 16) {
    for (size_t split = 1; split < bytes.size(); ++split) {
      FUZZ_CHECK(FeedSplit(mode, bytes, split) == whole, "a split at byte %zu changes the result", split);
    }
  } else {
    for (size_t s = 0; s < 3; ++s) {
      size_t split = 1 + (static_cast<size_t>(mode) * 31 + s * 17 + bytes.size() * s) % (bytes.size() - 1);
      FUZZ_CHECK(FeedSplit(mode, bytes, split) == whole, "a split at byte %zu changes the result", split);
    }
  }

  bool changed = false;
  std::string nines = Saturated(bytes, changed);
  if (changed) {
    FUZZ_CHECK(DigitsAsNines(Feed(mode, nines)) == DigitsAsNines(whole),
               "a parameter above 32767 acts unlike another above it");
  }
  return 0;
}
