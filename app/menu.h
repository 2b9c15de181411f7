// The search menu, the scanner's home screen: picks a criterion and hands over to the
// forward scan, selects one user by number, opens a report file, or quits.
#pragma once
#include <cstdint>

// Returns ScreenQuit, ScreenSearchForward, ScreenEditUser or ScreenDumpUser.
uint8_t SearchMenu();
