// The descriptors whose input ends an idle wait early: the sysop's keyboard and the
// caller's line register themselves here; the system clock's WaitForInput polls them.
#pragma once

void PlatformWatchInput(int fd);
void PlatformUnwatchInput(int fd);
// Waits up to ms milliseconds for input on a watched descriptor (or a signal).
void PlatformPollWatched(int ms);
