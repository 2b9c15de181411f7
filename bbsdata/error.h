// The data layer's fatal-error hook. Every fatal problem of a data file (a file that
// cannot be opened, a corrupted file, a transfer that keeps failing, a path too long)
// is reported through TBErrorRoutine; the default prints and ends the program.
#pragma once

typedef void (*ErrorRoutineType)(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Starts as DefaultErrorRoutine; a program may replace it. When a replacement returns,
// the operation that reported gives up and its caller goes on: an open that failed leaves
// its file closed; a transfer that failed leaves the file open and the record unchanged
// on disk (a read's buffer may hold part of the record).
extern ErrorRoutineType TBErrorRoutine;

// Formats the message into a 1024-byte buffer, writes it to standard output exactly as
// formatted (no line end added) and ends the program with exit status 1 through exit(),
// so the exit routines run and the files are closed.
[[noreturn]] void DefaultErrorRoutine(const char *format, ...) __attribute__((format(printf, 1, 2)));
