// The idle release of the input wait (see multitask.h). Every index releases the same
// way here: the DOS services behind 1-4 do not exist on this system.
#include "door/multitask.h"

#include "platform/clock.h"

int16_t detect_multitasker() { return 0; }

void timeslice() { IdleWait(kTimesliceMs); }

void IdleWait(int32_t ms) { Clock().WaitForInput(ms); }
