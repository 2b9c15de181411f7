// The DOS path resolver: the data layer and the configuration name files the DOS way
// (maybe a drive letter, backslashes, upper-case names); this maps such a path to the
// Linux file it means. The file operations of files.h resolve every path through it.
#pragma once
#include <string>

// A leading "X:" is dropped; "\" and "/" both separate; a path that starts with a
// separator is absolute, any other is relative to the current directory. Each component
// that does not exist exactly is matched case-insensitively (ASCII) among the entries of
// its directory; the first component that matches nothing, and all after it, stay as given,
// so a new file is created with the name as written. Several case-insensitive matches:
// the one first in byte order wins, so the choice does not depend on directory order.
std::string PlatformResolvePath(const char *dos_path);
