// The two string routines the scanner uses on record fields and typed text. The data
// layer's own string routines (blank stripping, initial capitals) are in bbsdata/.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies at most size - 1 characters of source and always terminates the copy; bytes
// after a short source are NUL up to position size - 1. Returns destination.
char *CopyBounded(char *destination, const char *source, size_t size);
// Upper-cases a to z in place; every other byte stays as it is.
char *UpperCaseInPlace(char *text);
// Copies a fixed-size field that may lack its terminator: at most field_size bytes of it
// and at most size - 1 characters, always terminated.
char *CopyField(char *destination, size_t size, const char *field, size_t field_size);
