// fernwick-admin check-setup CONFIG [door arguments]: the door's own set-up check
// (app/setup_check.h) on the command line the BBS starts the door with.
#pragma once

inline constexpr char kCheckSetupUsage[] = "check-setup CONFIG [LOCAL|IRQ] [the door's switches]";
// argv[0] is "check-setup"; the exit status is the check's (0, 1, or 2 for usage).
int CheckSetup(int argc, char **argv);
