// The screen loop over ScreenState and the dump step. The start-up order that leads to
// the loop is main's (app/main.cpp).
#pragma once
#include <cstdint>

// Runs screens until ScreenState is ScreenQuit.
void RunScreenLoop();
// Reads user CurrentUser and writes its line to ReportFile.
uint8_t DumpUser();
