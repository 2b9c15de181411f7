// Keyboard input of the door: TDGetch waits for the caller's or the sysop's key while it
// watches the carrier, the caller's idle time and time limit, keeps the status line (rows
// 24-25, the sysop's only) current and serves the sysop's function keys. The screen is
// door/ui.h, the caller's line door/serial.h, the idle release door/multitask.h.
#pragma once
#include <cstdint>

#include "platform/keys.h"

extern int16_t StatusLineShown;  // 0: the status line is never drawn
extern int16_t StatusLineHelp;   // the status line shows the function-key help
extern int16_t ChatRunning;      // chat mode is running (door/chat.h)

// The next key: a caller's byte 0-255, a local character 1-255, or a local key without
// one as 256 + scan code. Sysop keys are acted on, not returned. The program ends in
// here (exit status 0) when the carrier goes, after three idle minutes, or when the
// caller's time is used up; a key already waiting is returned without those checks.
int16_t TDGetch();
// Reads one local key (waiting for it): its code, or 0 for a sysop key acted on.
int16_t SysopKey();
int16_t SysopCommand(int16_t key);  // the same for a key already read
// While the caller holds the door's output back (XOFF, CTS): the local screen shown,
// F9 ending the door, F6, F7 and Home acting as always; any other key is kept for
// whatever reads the keyboard next (shell and chat included), since their screens
// cannot be sent before the caller takes output again.
void SysopKeysWhileOutputHeld();
// Also while output is held back (since held_since, clock milliseconds): the caller's time
// limit ends the door as in TDGetch, and output held for the inactivity limit ends it as
// a caller gone does (status 0): a caller who takes nothing is no more there than one
// who types nothing.
void EndIfHeldPastLimits(int64_t held_since);
// Line input into buffer (size bytes, at most size - 1 characters), echoed; Backspace
// (8), DEL (127) or the Delete key erases, Enter ends the line and is not stored. Only characters are
// stored: control bytes and keys without a character (a caller's cursor key included)
// are passed over.
char *TDGets(char *buffer, int16_t size);
// TDGets with every character echoed as echo (0: as typed).
char *ReadLine(char *buffer, int16_t size, char echo);
// The key wherever the door asks for one (a prompt, a menu, a choice, a "press a key"):
// TDGetch, except that a caller's ESC sequence (a cursor or function key, CSI, SS3 and
// the other forms the key decoder knows) is read whole and comes back as one key of 256
// or more, never as its letters; a lone ESC is 27.
int16_t ReadKey();
// The keys that erase the last character typed at a line or masked prompt.
constexpr bool IsEraseKey(int key) { return key == kKeyBackspace || key == kKeyRubout || key == kKeyDel; }
// 1 when a local key, or (remote mode) a caller's byte, is waiting; consumes nothing.
// A caller's LF or NUL right after a CR is never a key (one Enter, one key).
int16_t TDKeyPressed();
// Forgets the caller's bytes taken early and the CR just seen (a new session's line).
void DropCallerBytes();
// The same for the caller's side alone (0 in local mode).
int16_t CallerKeyWaiting();

int16_t TDTimeOn();    // whole minutes since the door started, across midnight
int16_t TDTimeLeft();  // TDMinutesLeft - TDTimeOn(); may be 0 or negative

// Repaints rows 24-25: the caller's data, or with help set the function keys. The cursor
// stays where it was and is visible afterwards.
void DrawStatusLine();

// Alt+D: the sysop's command shell, then both screens repainted as they were.
void DropToShell();
