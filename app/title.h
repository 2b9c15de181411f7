// The title every full screen of the scanner starts with, and the start-up banner.
#pragma once

// White on black, screen cleared, the program's title centred on row 1.
void ShowTitle();
// The title, the credits in yellow, then cyan for what follows.
void ShowBanner();
