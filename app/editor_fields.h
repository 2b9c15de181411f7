// How the editor shows a user field (app/user_fields.h has the table of them): the full
// redraw and each editing key's redisplay go through ShowField, so that a field's place
// and form are read from the table alone.
#pragma once
#include "app/user_fields.h"

// The field drawn with its value from the user buffer (TBUsers_Dat.Data); nothing for a
// field shown by the one before it.
void ShowField(const UserField &field);
