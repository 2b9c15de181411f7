// Terminal probes: ask the caller's terminal what it understands instead of trusting the
// drop file. The queries go straight to the serial driver (door/serial.h), so nothing
// shows on the local screen; no door global is changed.
#pragma once

// The next caller byte (0-255), or -1 when none comes within `seconds`. A lost carrier
// ends the program with status 0.
int WaitModemByte(int seconds);
// 1 when the terminal answers a cursor-position request (always 1 in local mode).
int TDDetectANSI();
// 1 when the terminal answers the RIPscrip query (always 0 in local mode).
int TDDetectRIPScrip();
// 1 when the terminal draws UTF-8: one UTF-8 character (two bytes) at the start of the
// row moves a UTF-8 terminal's cursor one column, a CP437 one's two, which the cursor
// position report tells. 0 for two columns, for no answer within half a second, and in
// local mode. The row is cleared again.
int TDDetectUtf8();
