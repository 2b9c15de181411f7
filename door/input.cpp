// TDGetch and the line input and key tests on it; the sysop keys (see input.h). The
// status line is drawn in statusline.cpp, the drop to the shell in dropshell.cpp.
#include "door/input.h"

#include "door/chat.h"
#include "door/globals.h"
#include "door/multitask.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keys.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

int16_t StatusLineShown = 1;
int16_t StatusLineHelp = 0;
int16_t ChatRunning = 0;

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// Seconds from an earlier reading of the time of day to now; a smaller reading has
// passed midnight once.
int32_t SecondsSince(int32_t earlier) {
  int32_t now = ClockSecondsOfDay();
  if (now < earlier) now += kSecondsPerDay;
  return now - earlier;
}

bool Remote() { return TDBaudRate != 0; }

[[noreturn]] void EndWithMessage(const char *message) {
  TDSetColor(14, 0);
  TDPrintf("%s", message);
  FlushLocalScreen();
  Clock().DelayMs(1000);
  exit(0);
}

// The caller's bytes as keys. An Enter sent as CR LF, or as telnet's CR NUL, is one key:
// the byte right after a CR is dropped when it is LF or NUL, so that it never answers the
// next prompt. Bytes taken early (to look at them) wait here in their order.
std::deque<uint8_t> caller_bytes;
bool after_carriage_return = false;

bool CallerByteWaiting() {
  while (caller_bytes.empty() && TDCommKeyPressed()) {
    int byte = TDCommGetch();
    if (byte < 0) break;
    bool follows_cr = after_carriage_return;
    after_carriage_return = byte == kKeyEnter;
    if (follows_cr && (byte == kKeyLineFeed || byte == 0)) continue;
    caller_bytes.push_back(static_cast<uint8_t>(byte));
  }
  return !caller_bytes.empty();
}

int16_t TakeCallerByte() {
  uint8_t byte = caller_bytes.front();
  caller_bytes.pop_front();
  return byte;
}

bool KeyWaiting() { return UIKeyPressed() || (Remote() && CallerByteWaiting()); }

// The door ends three minutes after the last key, counted in milliseconds: whole-minute
// steps of more than 60 seconds each came to 183 seconds and more.
constexpr int64_t kIdleLimitMs = 3 * 60 * 1000;

// A caller's terminal sends a cursor or function key as ESC and a few bytes in one burst;
// a lone ESC is told from one by a short wait for the next byte.
constexpr int kCallerEscapeWaitMs = 100;

// The rest of a sequence after a caller's ESC, read whole: the key it stands for (256 or
// more, kKeyScan for one without a code) or 27 for a lone ESC. Bytes past what the
// sequence used go back in front of the caller's others.
int16_t CallerSequence() {
  uint8_t bytes[64] = {kKeyEsc};
  size_t length = 1;
  const int64_t start = Clock().Milliseconds();
  for (;;) {
    int64_t waited = Clock().Milliseconds() - start;
    bool expired = waited >= kCallerEscapeWaitMs || length == sizeof bytes;
    int key = 0;
    size_t used = DecodeKey(bytes, length, expired, key);
    if (used > 0) {
      for (size_t i = length; i > used; --i) caller_bytes.push_front(bytes[i - 1]);
      return static_cast<int16_t>(key != 0 ? key : kKeyScan);
    }
    if (CallerByteWaiting()) {
      bytes[length++] = static_cast<uint8_t>(TakeCallerByte());
    } else {
      Clock().WaitForInput(static_cast<int32_t>(kCallerEscapeWaitMs - waited));
    }
  }
}

// F6 and F7 stop at the field's ends: 32767 minutes and five more would wrap negative and
// end the call at once.
void GiveMinutes(int minutes) {
  TDMinutesLeft = static_cast<int16_t>(std::clamp(TDMinutesLeft + minutes, INT16_MIN, INT16_MAX));
  DrawStatusLine();
}

// The next key and where it came from.
// While a caller is on, how long the key wait may go without asking the carrier: a
// serial line's DCD wakes no wait (a hang-up of a socket, pipe or pseudo-terminal does).
constexpr int32_t kCarrierLookMs = 500;

// How long the key wait may sleep now: until the next thing it must do, the status line's
// minute, the time limit's next minute, the inactivity limit, a key the console holds
// back, the carrier's next look. Input ends it at once. The minutes are seconds of the
// day, so each wait ends on or a little before their second, never after it.
int32_t IdleMs(int32_t reference, int64_t waiting_since) {
  int64_t wait = std::max<int64_t>(0, 61 - SecondsSince(reference)) * 1000;
  int32_t on = SecondsSince(timeonh * 3600 + timeonm * 60 + timeons);
  wait = std::min<int64_t>(wait, (60 - on % 60) * 1000);
  wait = std::min<int64_t>(wait, kIdleLimitMs - (Clock().Milliseconds() - waiting_since));
  if (int32_t due = Console().KeyDueInMs(); due >= 0) wait = std::min<int64_t>(wait, due);
  if (Remote()) wait = std::min<int64_t>(wait, kCarrierLookMs);
  return static_cast<int32_t>(std::max<int64_t>(wait, 1));
}

int16_t NextKey(bool &from_caller) {
  for (;;) {
    int32_t reference = ClockSecondsOfDay();
    const int64_t waiting_since = Clock().Milliseconds();
    DrawStatusLine();
    if (Remote() && !TDCommIsCarrier()) exit(0);
    FlushLocalScreen();
    while (!KeyWaiting()) {
      if (Remote() && !TDCommIsCarrier()) exit(0);
      if (SecondsSince(reference) > 60) {
        DrawStatusLine();
        FlushLocalScreen();
        reference = ClockSecondsOfDay();
      }
      if (Clock().Milliseconds() - waiting_since >= kIdleLimitMs) {
        EndWithMessage("\nKeyboard input time has expired!\n");
      }
      if (TDTimeLeft() < 1) EndWithMessage("\nSorry, your time has expired!\n");
      IdleWait(IdleMs(reference, waiting_since));
    }
    // The sysop's keyboard wins when both have a key.
    from_caller = !UIKeyPressed();
    if (!from_caller) {
      int16_t key = SysopKey();
      if (key != 0) return key;
      continue;
    }
    return TakeCallerByte();
  }
}

// A key that a line prompt stores: a character, not a control byte or a key without one.
bool IsTextKey(int16_t key) { return key >= 0x20 && key != kKeyRubout && key < kKeyScan; }

}  // namespace

int16_t TDGetch() {
  bool from_caller = false;
  return NextKey(from_caller);
}

int16_t ReadKey() {
  bool from_caller = false;
  int16_t key = NextKey(from_caller);
  return from_caller && key == kKeyEsc ? CallerSequence() : key;
}

int16_t CallerKeyWaiting() { return Remote() && CallerByteWaiting() ? 1 : 0; }

int16_t SysopKey() { return SysopCommand(UIGetKey()); }

int16_t SysopCommand(int16_t key) {
  if (key < kKeyScan) return key;
  switch (key) {
    case kKeyAltD:
      DropToShell();
      return 0;
    case kKeyF6:
      GiveMinutes(-5);
      return 0;
    case kKeyF7:
      GiveMinutes(5);
      return 0;
    case kKeyF9:
      exit(0);
    case kKeyF10:
      if (!ChatRunning) ChatMode();
      return 0;
    case kKeyHome:
      StatusLineHelp = !StatusLineHelp;
      DrawStatusLine();
      return 0;
    default:
      return key;
  }
}

void SysopKeysWhileOutputHeld() {
  FlushLocalScreen();
  for (int16_t key; (key = TakeConsoleKey()) != 0;) {
    switch (key) {
      case kKeyF6:
      case kKeyF7:
      case kKeyF9:
      case kKeyHome:
        SysopCommand(key);
        break;
      default:
        KeepConsoleKey(key);
        break;
    }
  }
}

void EndIfHeldPastLimits(int64_t held_since) {
  if (TDTimeLeft() < 1) EndWithMessage("\nSorry, your time has expired!\n");
  if (Clock().Milliseconds() - held_since >= kIdleLimitMs) exit(0);
}

char *TDGets(char *buffer, int16_t size) { return ReadLine(buffer, size, 0); }

char *ReadLine(char *buffer, int16_t size, char echo) {
  int16_t length = 0;
  if (size > 0) buffer[0] = '\0';
  for (;;) {
    int16_t key = ReadKey();
    if (IsEraseKey(key)) {
      if (length > 0) {
        buffer[--length] = '\0';
        TDPrintf("\b \b");
      }
    } else if (key == kKeyEnter) {
      TDPutch('\n');
      return buffer;
    } else if (IsTextKey(key) && length < size - 1) {
      buffer[length++] = static_cast<char>(key & 0xFF);
      buffer[length] = '\0';
      TDPutch(echo != 0 ? echo : key);
    }
  }
}

void DropCallerBytes() {
  caller_bytes.clear();
  after_carriage_return = false;
}

int16_t TDKeyPressed() {
  if (UIKeyPressed()) return 1;
  return CallerKeyWaiting();
}

int16_t TDTimeOn() {
  int32_t start = timeonh * 3600 + timeonm * 60 + timeons;
  return static_cast<int16_t>(SecondsSince(start) / 60);
}

int16_t TDTimeLeft() { return static_cast<int16_t>(std::max(TDMinutesLeft - TDTimeOn(), int{INT16_MIN})); }
