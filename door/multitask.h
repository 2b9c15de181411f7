// Giving the processor back while the door waits for a key. Under DOS the door found
// out which multitasker it ran under (DESQview, Windows, OS/2) and called its release
// service; under Linux the kernel is the multitasker, and the release is an idle wait on
// the keyboard's and the line's descriptors (platform/wait.h): a short one for chat, and
// for the key wait one until the next thing it must do.
#pragma once
#include <cstdint>

// How long one idle pass may wait for input: a key or a caller's byte ends it at once,
// and the input loop's checks (carrier, idle minutes, time left) run at least this
// often. Each wake-up costs some tens of microseconds here, so not much shorter.
constexpr int32_t kTimesliceMs = 50;

// The environment found: 0 none, 1 DESQview, 2 Windows enhanced mode, 3 OS/2 2.0, 4 OS/2
// 2.1 and later. None of the DOS environments exists under Linux: returns 0.
int16_t detect_multitasker();
// One idle pass: waits up to kTimesliceMs for input (through the clock, so tests step it).
void timeslice();
// One idle wait of up to ms for input: the key wait's, until the next thing it must do.
void IdleWait(int32_t ms);
