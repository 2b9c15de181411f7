// The presenter: the bytes that take the sysop's terminal from the frame it shows to the
// next one, changed cells only, with the cursor mirrored. Pure: the real console
// (platform/console.cpp) writes the bytes; tests and benchmarks inspect them.
#pragma once
#include <string>

#include "platform/frame.h"

// The SGR sequence for a PC attribute: foreground with its bright bit (90-97), the
// background's three colour bits, and blink for bit 7.
std::string AttributeSgr(uint8_t attribute);

// Appends to out what turns the terminal from shown (nullptr: unknown, redraw all) into
// next. rows and columns are the terminal's size; cells beyond it are not drawn, and the
// cursor is kept inside it. Expects autowrap off (the console turns it off).
void RenderFrame(const Frame *shown, const Frame &next, int rows, int columns, std::string &out);
