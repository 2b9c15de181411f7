// Usergrams: a short text typed for the user in the editor, left in node 1's DISPLAY
// directory as <user number>.BBS for the BBS to show at the user's next call.
#pragma once
#include <cstdint>

// The usergram file of user (N.BBS) into path (81 bytes), under node 1's main directory
// whether or not that ends with a separator. False (path empty) when it would be longer
// than a DOS path may be.
bool UsergramPath(char *path, int16_t user);
// The same for the temporary file it is written into first: N-node-process.$$$, a name
// of this door's own, so that doors on other nodes writing to the same user at once
// neither share nor remove it.
bool UsergramTemporaryPath(char *path, int16_t user);
// For CurrentUser, whose name is in TBUsers_Dat's buffer: up to 15 lines of 75
// characters, then "Send Message" (yes preset). Sending replaces a usergram that was
// still waiting. A file that cannot be created is told on the prompt row with the reason
// before any line is asked for; one that cannot be written or renamed after the lines.
void SendUsergram();
