// The DOS path resolver: the data layer and the configuration name files the DOS way
// (maybe a drive letter, backslashes, upper-case names); this maps such a path to the
// Linux file it means. The file operations of files.h resolve every path through it.
#pragma once
#include <string>

// A leading "X:" is dropped; "\" and "/" both separate; a path that starts with a
// separator is absolute, any other is relative to the current directory.
//
// Each component is looked for first as spelled in the path (or in a remembered
// spelling, below), then in upper case (the door's own spelling of DOS names); only a
// component that exists in neither spelling is matched case-insensitively (ASCII) among
// its directory's entries. A directory is taken only when the rest of the path's
// directories are under it: an empty "ABC" does not hide "abc/X/FILE.DAT". When several
// case variants are left the path is refused (ENOTUNIQ, PlatformAmbiguousNames says
// which) rather than one picked. A last component that matches nothing keeps its name as
// given, so a new file is created with it; under a missing directory the rest stays as
// given too.
//
// Resolved directories are remembered, each with its identity (device, inode,
// modification time) at the time: a remembered answer is used only while every
// directory it depended on is unchanged, so a rename or a new entry is noticed.
// An ambiguous path resolves to "" with errno ENOTUNIQ.
std::string PlatformResolvePath(const char *dos_path);

// dos_path as a message shows it: the Linux path it resolves to, as the names are on disk,
// with the sysop's remembered spelling (else as given) where nothing was found, or where
// case variants made it ambiguous. errno is left as it was.
std::string PlatformShownPath(const char *dos_path);

// Opens dos_path with open(2)'s flags and mode, resolving it as above. An open that fails
// through a remembered answer resolves the path afresh and is tried once more. -1 with
// errno set (ENOTUNIQ for an ambiguous path).
int PlatformOpenPath(const char *dos_path, int flags, int mode);

// A path as the sysop wrote it (the configuration file's name, the drop-file directory),
// before the door upper-cases it: a path whose leading components are these in upper case
// has those components looked for in this spelling first.
void PlatformRememberSpelling(const char *dos_path);

// The case variants that made the last refused path ambiguous ("/srv/BBS and /srv/Bbs").
const char *PlatformAmbiguousNames();
