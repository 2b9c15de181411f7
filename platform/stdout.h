// The program's standard output and line input, as DOS console I/O was: plain stdout and
// stdin until the door's screen is set up; after that the door installs a sink that puts
// the text into the local screen at the cursor (messages, the shell banner, the bell).
#pragma once
#include <cstddef>

// Opens /dev/null on each of descriptors 0-2 that is closed, so that no file the program
// opens later takes one of them (and a message to standard error goes into a data file).
// First thing in main, before any other open.
void OpenMissingStandardDescriptors();

void StdOut(const char *text, size_t length);
void StdOut(const char *text);
void StdOutPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The descriptor of the plain text (no sink): stdout unless the console has moved off it
// (platform/console.h).
void StdOutPlainTo(int fd);
// The plain text to standard error: standard output carries a caller.
void StdOutPlainToStdErr();
// The caller's channel (standard output, a socket) and whether the caller's terminal is
// UTF-8: text that lands there (a host may give the door's standard error the caller's
// terminal too) has the PC's characters as the door sends them to the caller, UTF-8 or
// as they are, whether or not it is a terminal.
void StdOutCallerChannel(int fd, bool utf8);
// nullptr sends output to the process's stdout again. Plain text into a file or a pipe
// (which may be the caller's) is also written to standard error, where a host logs it.
void SetStdOutSink(void (*sink)(const char *text, size_t length));

// Text for standard error (a message the sysop cannot see elsewhere), with the PC's glyphs
// on a terminal; a bell alone is left out.
void AlsoToStdErr(const char *text, size_t length);
// True when standard error is the caller's channel (a host that gives the door's standard
// error the caller's terminal or socket too): what the door shows the caller is there
// already, and a copy would land wherever the caller's cursor stands.
bool StdErrIsCallerChannel();

// Reads one line from stdin (without its newline, cut to size - 1); false at end of input.
// Once a sink is installed and stdin is a terminal, the console has the keyboard: the
// line is read from its keys and echoed through the sink (Backspace erases).
bool StdInReadLine(char *buffer, size_t size);
// True when standard error is a terminal (a command-line tool's progress line goes there).
bool StdErrIsTerminal();
// True when standard input is a terminal (a command-line tool asks a question only then).
bool StdInIsTerminal();
