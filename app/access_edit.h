// The editor's F and C keys: the user's access to private file areas (USERS.SPF) and
// conferences (USERS.SPM, with queueing and co-sysop rights), chosen from the pickers of
// app/pickers.h and answered on row 22. Each answer is written at once; USERS.DAT is
// never touched, so the editor's buffer and changed flag stay as they were.
#pragma once

void EditFileAreaAccess();
void EditConferenceAccess();
