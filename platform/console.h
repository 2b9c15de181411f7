// The sysop's console: shows a Frame on the terminal and reads its keys as PC key codes
// (1-255 characters, 256 + scan code for keys without one). The real console draws on
// the terminal when stdout is one (headless otherwise); tests install a scripted one
// (tests/support/fake_console.h). The bytes come from platform/presenter.h, the key
// codes from platform/keys.h.
#pragma once
#include <cstddef>

#include "platform/frame.h"

struct PlatformConsole {
  virtual ~PlatformConsole() = default;
  // Shows the frame now: only what changed since the last frame shown.
  virtual void Present(const Frame &frame) = 0;
  // Shows the frame unless one was shown a few milliseconds ago (long output); then it is
  // shown at the next Flush, Present, key test or key read. The frame must stay alive
  // until then (the door's screen model is a global).
  virtual void PresentSoon(const Frame &frame) = 0;
  // Shows a frame held back by PresentSoon; callers flush before they sleep. (A console
  // that never holds one back has nothing to do.)
  virtual void Flush() {}
  virtual bool KeyWaiting() = 0;
  // Milliseconds until a key not yet readable is due without more input (the start of a
  // sequence, a lone ESC told by its time-out); -1 when none is, so a wait for a key need
  // not come back before input does.
  virtual int32_t KeyDueInMs() { return -1; }
  virtual int ReadKey() = 0;  // the next key, or 0 when none is waiting
  // False once no key can ever come (the keyboard's input has ended) and none is left.
  virtual bool KeyboardOpen() { return true; }
  virtual void Beep() = 0;
  // The terminal in its normal mode for a child program (the shell), and back; Resume
  // redraws the whole frame at the next Present.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // False when nobody can read the screen: no terminal to draw it on (moved off to
  // nowhere, or standard output a file or a pipe). Messages then go to standard error.
  virtual bool ShowsOnTerminal() { return true; }
};

PlatformConsole &Console();
// Installs another console (tests); nullptr puts the real one back.
void SetConsole(PlatformConsole *console);

// Takes the sysop's console off the process's standard input and output (which then carry
// the caller) before it is first used: onto the terminal at path, or, for an empty path,
// nowhere (no screen, no keys). Standard output's plain text before the door's screen
// follows it, to standard error when there is no terminal. False when path cannot be
// opened as a terminal.
bool ConsoleMoveOffStdio(const char *path);
// True when standard input and output are both terminals, where a console can be.
bool StdioIsTerminal();
// The descriptors a child program of the sysop's (the shell) gets as its standard input
// and output: false while the console is on the process's own.
bool ConsoleChildDescriptors(int *in, int *out);

// Ends the program in order (its exit routines run, status 0) when SIGTERM, SIGHUP or
// SIGINT has come: for waits that read no keys (a lock another program holds), which a
// request to end must not outlast.
void ConsoleEndIfAsked();

// Text the program writes to its standard output while the door's screen shows it (a
// fatal error just before the end): kept until the next key is read, and written again
// on the normal screen when the real console gives the terminal back at exit, so what
// the sysop has not yet answered can still be read.
void ConsoleKeepOutput(const char *text, size_t length);
