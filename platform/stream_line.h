// The caller's line as today's BBS hosts hand it over: the door's standard input and
// output (a pseudo-terminal or a pair of pipes), or an inherited TCP socket. Carrier is
// the connection: end of input, EIO, a reset or a reader gone is the caller gone. The
// tty driver's line is platform/line.h; the filters above either are door/line_filters.h.
#pragma once

#include "platform/line.h"

enum class StreamLineResult { Ok, NotOpen, NotSocket };

// Takes stdin/stdout as the caller's line. A terminal there is put in raw mode until Close.
StreamLineResult PlatformAttachStdio();
// Takes the inherited descriptor fd, which must be a socket.
StreamLineResult PlatformAttachSocket(int fd);
// The line attached by the calls above (Open does nothing more; Close lets it go).
PlatformLine &PlatformStreamLine();
// A last line for a caller whose line was never attached (a door that cannot start): on
// socket_fd when it is a socket, or on standard output for -1. Never waits.
void PlatformTellUnattachedCaller(int socket_fd, const char *text);
