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
#include "platform/keys.h"

#include <cstdlib>

int16_t statusline = 1;
int16_t help = 0;
int16_t chat = 0;

namespace {

constexpr int32_t SecondsPerDay = 86400;

// Seconds from an earlier reading of the time of day to now; a smaller reading has
// passed midnight once.
int32_t SecondsSince(int32_t earlier) {
  int32_t now = ClockSecondsOfDay();
  if (now < earlier) now += SecondsPerDay;
  return now - earlier;
}

bool Remote() { return TDBaudRate != 0; }

[[noreturn]] void EndWithMessage(const char *message) {
  TDSetColor(14, 0);
  TDPrintf("%s", message);
  UIFlush();
  Clock().DelayMs(1000);
  exit(0);
}

bool KeyWaiting() { return UIKeyPressed() || (Remote() && TDCommKeyPressed()); }

}  // namespace

int16_t TDGetch() {
  for (;;) {
    int32_t reference = ClockSecondsOfDay();
    DrawStatusLine();
    if (Remote() && !TDCommIsCarrier()) exit(0);
    int idle_minutes = 0;
    UIFlush();
    while (!KeyWaiting()) {
      if (Remote() && !TDCommIsCarrier()) exit(0);
      if (SecondsSince(reference) > 60) {
        DrawStatusLine();
        UIFlush();
        reference = ClockSecondsOfDay();
        if (++idle_minutes == 3) EndWithMessage("\nKeyboard input time has expired!\n");
      }
      if (TDTimeLeft() < 1) EndWithMessage("\nSorry, your time has expired!\n");
      timeslice();
    }
    // The sysop's keyboard wins when both have a key.
    if (UIKeyPressed()) {
      int16_t key = SysopKey();
      if (key != 0) return key;
      continue;
    }
    return static_cast<int16_t>(TDCommGetch());
  }
}

int16_t SysopKey() {
  int16_t key = UIGetKey();
  if (key < kKeyScan) return key;
  switch (key) {
    case kKeyAltD:
      DropToShell();
      return 0;
    case kKeyF6:
      TDMinutesLeft = static_cast<int16_t>(TDMinutesLeft - 5);
      DrawStatusLine();
      return 0;
    case kKeyF7:
      TDMinutesLeft = static_cast<int16_t>(TDMinutesLeft + 5);
      DrawStatusLine();
      return 0;
    case kKeyF9:
      exit(0);
    case kKeyF10:
      if (!chat) ChatMode();
      return 0;
    case kKeyHome:
      help = !help;
      DrawStatusLine();
      return 0;
    default:
      return key;
  }
}

char *TDGets(char *buffer, int16_t size) {
  int16_t length = 0;
  if (size > 0) buffer[0] = '\0';
  for (;;) {
    int16_t key = TDGetch();
    if (key == 8) {
      if (length > 0) {
        buffer[--length] = '\0';
        TDPrintf("\b \b");
      }
    } else if (key == 13) {
      TDPutch('\n');
      return buffer;
    } else if (length < size - 1) {
      buffer[length++] = static_cast<char>(key & 0xFF);
      buffer[length] = '\0';
      TDPutch(key);
    }
  }
}

int16_t TDKeyPressed() {
  if (UIKeyPressed()) return 1;
  return Remote() && TDCommKeyPressed() ? 1 : 0;
}

int16_t TDTimeOn() {
  int32_t start = timeonh * 3600 + timeonm * 60 + timeons;
  return static_cast<int16_t>(SecondsSince(start) / 60);
}

int16_t TDTimeLeft() { return static_cast<int16_t>(TDMinutesLeft - TDTimeOn()); }
