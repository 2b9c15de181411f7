// The descriptors whose input ends an idle wait early: the sysop's keyboard and the
// caller's line register themselves here; the system clock's WaitForInput polls them.
#pragma once

void PlatformWatchInput(int fd);
void PlatformUnwatchInput(int fd);
// Waits up to ms milliseconds for input on a watched descriptor (or a signal), or, with
// writable_fd given, for that descriptor to take output.
void PlatformPollWatched(int ms, int writable_fd = -1);
