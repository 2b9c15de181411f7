// A stored text (a user's name or alias, a conference's or file area's name, the caller's
// name from the drop file) made fit for a screen or the status line: a control byte in it
// would reach the sysop's and the caller's terminals as a command (clear the screen, move
// the cursor, ask the terminal a question), so each shows as '?'.
#pragma once
#include <cstddef>

// Copies at most text_size bytes of text (a field that may lack its terminator) and at
// most size - 1 characters, always terminated; control bytes (below 0x20, and 0x7F)
// become '?', bytes of the PC character set above 0x7F stay. Returns destination.
char *CopyForScreen(char *destination, size_t size, const char *text, size_t text_size);
