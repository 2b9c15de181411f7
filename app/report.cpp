// The report-file dialogue, the report lines and the write checks (see report.h).
#include "app/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/operator.h"
#include "app/prompts.h"
#include "app/text.h"
#include "bbsdata/users.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/keys.h"

namespace {
// The red message on the cleared row 22 and one key.
void ShowFileError(const char *format, const char *name, int error) {
  if (error == 0) error = EIO;  // a stream error that left no reason behind
  TellOnPromptRow(format, name, strerror(error));
}

// A stream whose writing failed: closed if still open; a file this door made is removed,
// so that no empty or cut report of its own is left behind (one that was there before
// keeps what it has).
void DropFailedReport(ReportStream &stream) {
  if (stream.file != nullptr) fclose(stream.file);
  stream.file = nullptr;
  if (stream.created) PlatformDeleteFile(stream.name);
}
}  // namespace

void PrintReportHeader(FILE *file) {
  fprintf(file, "%-6s %-60s %-60s %-30s %-8s  %-5s\n", "Number", "Name", "Alias", "Phone", "Birthday", "Level");
}

void PrintReportLine(FILE *file, int number, const USERSDATA &user) {
  char name[61], alias[61], phone[31], birthday[9];
  CopyField(name, sizeof name, user.Name, sizeof user.Name);
  CopyField(alias, sizeof alias, user.Alias, sizeof user.Alias);
  CopyField(phone, sizeof phone, user.PhoneNumber, sizeof user.PhoneNumber);
  CopyField(birthday, sizeof birthday, user.Birthday, sizeof user.Birthday);
  fprintf(file, "%-6d %-60s %-60s %-30s %-8s  %5d\n", number, name, alias, phone, birthday, user.SecurityLevel);
}

ExistingFileChoice PromptExistingFile() {
  BeginPrompt();
  TDPuts("That file already exists, Append, Overwrite or Different (A/O/D): ");
  for (;;) {
    int key = UpperCaseAscii(ReadKey());
    if (key == 'A') return ExistingFileAppend;
    if (key == 'O') return ExistingFileOverwrite;
    if (key == 'D' || key == kKeyEnter || key == kKeyEsc) return ExistingFileNone;
  }
}

bool OpenReportFile(ReportStream &stream) {
  while (stream.file == nullptr) {
    char typed[80], name[sizeof stream.name];
    if (!PromptString("the File Name ", sizeof typed, typed)) break;
    const char *refusal = nullptr;
    bool own_files_only = false;
    if (!TheOperator().ReportPath(typed, name, sizeof name, refusal, own_files_only)) {
      TellOnPromptRow("%s", refusal);
      continue;
    }
    ExistingFileChoice mode = ExistingFileOverwrite;
    // A file taken for new is created only if it is still missing: one that could not be
    // seen (or came meanwhile) is never emptied without the question.
    int how = PlatformOpenExclusive | (own_files_only ? PlatformOpenOwnFile : 0);
    if (PlatformFileExists(name)) {
      mode = PromptExistingFile();
      if (mode == ExistingFileNone) continue;
      how = (mode == ExistingFileAppend ? PlatformOpenAppend : PlatformOpenTruncate) |
            (own_files_only ? PlatformOpenOwnFile : 0);
    }
    FILE *file = PlatformOpenLineWriter(name, how);
    if (file == nullptr) {
      ShowFileError("Cannot open %s: %s\n", name, errno);
      continue;
    }
    CopyBounded(stream.name, name, sizeof stream.name);
    stream.file = file;
    stream.created = (how & PlatformOpenExclusive) != 0;
    if (mode == ExistingFileOverwrite) {
      PrintReportHeader(file);
      fflush(file);  // a failure shows at the first line
    }
  }
  return stream.file != nullptr;
}

uint8_t WriteReportLine(ReportStream &stream, bool at_once) {
  PrintReportLine(stream.file, CurrentUser, TBUsers_Dat.Data);
  // The output file's line is in the file before "Dumped" says so. A dump's lines leave
  // whole when stdio's block fills (a kill loses at most that block's whole lines, a
  // lost caller none: the exit flushes) and the last of them when the menu closes the
  // file: a write each would make the dump half as slow again.
  if (at_once) fflush(stream.file);
  if (ferror(stream.file)) {
    int error = errno;
    DropFailedReport(stream);
    ShowFileError("Cannot write %s: %s", stream.name, error);
    return ScreenSearchMenu;
  }
  return ScreenSearchForward;
}

bool CloseReportFile(ReportStream &stream) {
  if (stream.file == nullptr) return true;
  bool failed = ferror(stream.file) != 0;
  int error = errno;
  if (fclose(stream.file) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  stream.file = nullptr;
  if (failed) {
    DropFailedReport(stream);
    ShowFileError("Cannot write %s: %s", stream.name, error);
  }
  return !failed;
}
