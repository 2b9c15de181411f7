// Automatic validation of the user in the editor, by the settings of the configuration
// file (app/config.h), and the reset of a user's day that the editor's Z key shares.
// Saving is app/save_user.h; the welcome message is posted by app/post_message.h.
#pragma once

// Given the editor's changed flag, returns the new one: the settings applied to the
// buffer; with a welcome message configured the record is saved first (when changed),
// the message posted and the record read again (false: nothing left unsaved); a save
// that fails (told) posts nothing and leaves the changes (true).
bool ValidateUser(bool changed);
// LastCall emptied, today's files, kilobytes and calls 0, the time left today the
// system's daily limit (SYSDAT1.DAT as last read).
void ZapUserDay();
