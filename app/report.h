// The matched-user report files: the file-name dialogue with its existing-file question,
// the header and the 175-column user line, and closing a stream with its write check.
// Both ReportFile (the menu's D) and OutputFile (the editor's O) use them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "app/state.h"
#include "bbsdata/users.h"

enum ExistingFileChoice { ExistingFileNone, ExistingFileAppend, ExistingFileOverwrite };

// True at once when the stream is open; otherwise asks for a name until a file is open
// or the operator gives an empty name.
bool OpenReportFile(ReportStream &stream);
// "That file already exists, Append, Overwrite or Different (A/O/D): ".
ExistingFileChoice PromptExistingFile();
// The header line, and the 175-column line of user number with record user (the admin
// tool's export writes them too).
void PrintReportHeader(FILE *file);
void PrintReportLine(FILE *file, int number, const USERSDATA &user);
// The line for the record in the user buffer and CurrentUser. at_once: in the file when
// this returns (the output file's one line, "Dumped" shown next); otherwise a dump's
// lines go out a block of whole lines at a time and the rest when the dump is over and
// the menu closes the file. Returns ScreenSearchForward; when the file cannot be
// written the error is shown, the stream is closed and the result is ScreenSearchMenu,
// so that a dump stops instead of losing lines silently.
uint8_t WriteReportLine(ReportStream &stream, bool at_once);
// Closes the stream if open. False (after showing the error and waiting for a key) when
// buffered lines could not be written.
bool CloseReportFile(ReportStream &stream);
