// Showing a text file (an ANSI screen, a bulletin) to the caller and the sysop at once,
// read in DOS text mode and paused every 22 lines with a "more" prompt. Every byte goes
// through TDPutch (door/output.h), so the file's ANSI sequences work on both screens.
#pragma once

// A file that cannot be opened shows nothing.
void TDDisplayFile(const char *name);
// As TDDisplayFile; the space bar stops the display at any time, S at the prompt.
void TDDisplayBreakableFile(const char *name);
