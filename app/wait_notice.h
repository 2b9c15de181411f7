// What the door shows while the data layer waits for a lock or an open that another
// program holds: row 23, the door's message row, says what is waited for once a wait has
// lasted about a second, and is put back as it was when the wait is over, on the
// sysop's screen and the caller's alike.
#pragma once

// Makes the data layer's wait notices (WaitNoticeRoutine) show on row 23 of both screens,
// and its waits (WaitPauseRoutine) end the door at SIGTERM, SIGHUP, SIGINT or a hang-up.
void InstallWaitNotice();
