// The door's start-up: the command line, the configuration file's first lines and its
// COMn= device lines, the BBS's drop file (or the local logon), the serial port, the exit
// routine. The globals it fills are in door/globals.h; the drop-file readers are in
// door/dropfiles.cpp, the configuration lines in door/startconfig.cpp.
#pragma once
#include <cstddef>

// Returns only when the door is ready; every start-up error ends the program with exit
// status 1 after a message on standard output.
void TDInitialize(int argc, char **argv);

// What TDInitialize reads and checks before it opens the caller's line: the files below,
// the back end (TDDetectFOSSIL), the command line's IRQ and the port. The set-up check
// runs it too, in a child process, for the same findings and messages.
void ReadStartFiles();

// The configuration file's first five lines, its COMn= lines (the ports' devices, given
// to the serial driver), then the drop file of the BBS type named on line 1, or the
// local logon.
void ReadConfigFile();

// One reader per drop-file format, each reading from doorfilepath.
void ReadTribbsSys();
void ReadDoorSys();
void ReadDorinfo1Def();
void ReadCallinfoBbs();
void ReadSfdoorsDat();
void ReadChainTxt();
void ReadPcboardSys();
// DOOR32.SYS, checked line by line (door/door32.cpp); it may name the caller's socket.
void ReadDoor32Sys();

// The next line of gfile (at most 255 characters, without its line end); the
// end of the file ends the program with the read error for gfilename.
void ReadFileLine();

// Removes leading spaces, then trailing spaces while more than one character is left.
void TrimSpaces(char *text);

// Armed by TDInitialize: resets the caller's colour, waits a second, closes the serial
// port without hanging up and clears the local screen.
void ExitHandler();
