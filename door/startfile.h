// Reading the start-up's files: the error ending (a message that starts with 0xFE, exit
// status 1), the number rule of the configuration and drop files, bounded field copies,
// opening by DOS name and text-mode lines. Shared by door/startconfig.cpp and
// door/dropfiles.cpp; the start-up itself is door/startup.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Prints 0xFE and the formatted text on standard output, tells a host's caller the door
// cannot start (door/hostcaller.h) and ends the program, status 1.
[[noreturn]] void StartupError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Numbers in the configuration are read by DecimalValue (platform/ascii.h), with the PC's
// wrap in 32 bits; numbers in the drop files by ClampedDecimal, held within the range of
// the field they go to.

// Copies text into a field of size bytes, cut to size - 1 characters.
void CopyToField(char *field, size_t size, const char *text);

// The file named by gfilename (a DOS name: upper case, maybe backslashes): whether it
// exists, and opened for binary reading (text mode is ReadTextLine's business); null
// when it cannot be opened or is no regular file.
bool StartupFileExists();
// gfilename as the start-up's messages show it: as found on disk, or as the sysop wrote it
// where nothing was found (platform/paths.h). Valid until the next call.
const char *ShownFileName();
FILE *OpenStartupFile();

// Opens the drop file name in doorfilepath (gfilename names it), or ends the program as a
// missing or unreadable drop file does.
FILE *OpenDropFile(const char *name);

// Reads one line of a file in DOS text mode: the line end (LF or CR LF) removed, Ctrl-Z
// ends the file, characters past size - 1 dropped up to the line end so that the lines
// after a long one keep their numbers. False at the end of the file, on an error, or
// for a line of more than kLongestLine bytes.
constexpr size_t kLongestLine = 65536;
bool ReadTextLine(FILE *file, char *line, size_t size);
