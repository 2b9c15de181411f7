// The sysop's command shell (Alt+D): `sh` found along PATH, run with the terminal in its
// normal mode, and the current directory kept across it. The door's side of the drop
// (saving and repainting both screens) is door/dropshell.cpp.
#pragma once

// Gives the terminal back (platform/console.h), writes banner on it, runs sh without
// arguments and waits for it, then takes the terminal again. A shell that cannot be
// started ends at once, as far as the caller can tell.
void PlatformRunShell(const char *banner);

// The current directory, held open so it can be returned to whatever the shell does
// with its own; -1 when it cannot be held.
int PlatformHoldCurrentDirectory();
// Returns to a held directory and lets it go.
void PlatformReturnToDirectory(int held);
