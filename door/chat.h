// Sysop chat: F10 at the local keyboard (door/input.h) hands the screen to ChatMode until
// the sysop presses Esc. With an ANSI caller the screen is split (sysop above, caller
// below, each half scrolling on its own); otherwise both sides type into one running text
// with word wrap. Afterwards both screens are repainted as they were.
#pragma once
#include <cstdint>

// Runs the chat; returns into the key wait it was started from. Sets and clears ChatRunning.
void ChatMode();

// Line chat: one character at the local cursor; a character arriving with the cursor in
// column 80 takes the word before it along to the next line.
void ChatWrapPutch(int16_t character);
// Split screen, at column 80: line holds columns 1-79 of the typist's row (256 bytes),
// word (256 bytes) receives the word that moves to the next line, ending in character;
// the word's cells are erased on the screen. A space moves nothing and is dropped.
void ChatWrapWord(char *line, char *word, int16_t character);
// Keeps the last four rows of a half at its top: the sysop's (colour 15, rows 1-10) or
// the caller's (any other colour, rows 12-21), drawn in that colour on black.
void ChatScrollHalf(int16_t colour);
