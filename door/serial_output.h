// The serial driver's own calls into its output side (serial_output.cpp): the blocks
// and the carrier cache set up when the port opens, the last send when it closes, and
// the wait on output the caller holds back. The door uses door/serial.h.
#pragma once
#include <cstdint>

void StartCallerOutput();   // the port has just opened: nothing queued, the wait hook on
void FinishCallerOutput();  // the port is about to close: what is queued gets 2 s to leave
// One pass of waiting on output the caller has held back since held_since (clock
// milliseconds): the line watched a few milliseconds, the sysop's keys served. false
// when the wait should give up: the door is ending and the 2 s are over.
bool WaitOnHeldOutput(int64_t held_since);
