// A caller on the recorded line for the targets that drive the application's prompts:
// the line is opened once per process on a pseudo-terminal with the recorded line
// standing in for it, and each input that asks for the caller starts from a blank screen
// on both sides. Afterwards the caller's bytes, replayed into a fresh local interpreter,
// must draw what the local screen shows in the window (rows 1-23, the status rows being
// the sysop's alone), with the cursor and colours where the local ones are.
#pragma once

// The caller on: both screens blank, nothing sent yet.
void FuzzCallerBegin();
// The replay check (a finding when the two screens differ); local mode again after it.
void FuzzCallerCheck();
