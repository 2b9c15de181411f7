// Fuzz target: the seven drop-file readers fed arbitrary files. The first byte picks the
// format; the rest is the file (for PCBOARD.SYS: PCBOARD.SYS, "\n--\n", USERS). A reader
// either ends the start-up with its error (a file too short) or fills the globals; every
// text global ends inside its field, and the text fields hold exactly their line's text
// as DOS text mode reads it, cut to the field, however long the lines before it were.
#include <cstring>
#include <string>
#include <vector>

#include "door/globals.h"
#include "door/startfile.h"
#include "door/startup.h"
#include "fuzz/support/fuzz_env.h"
#include "tests/unit/door/startup_support.h"

namespace {

struct Format {
  const char *file;
  void (*reader)();
  int lines;  // the last line the reader reads
  std::vector<std::pair<int, char *>> texts;
};

const Format kFormats[] = {
    {"TRIBBS.SYS", ReadTribbsSys, 19, {{2, TDUserName}, {8, TDPhoneNumber}, {19, TDAlias}}},
    {"DOOR.SYS", ReadDoorSys, 36, {{10, TDUserName}, {11, TDCityState}, {12, TDPhoneNumber}, {36, TDAlias}}},
    {"DORINFO1.DEF", ReadDorinfo1Def, 12, {{9, TDCityState}}},
    {"CALLINFO.BBS", ReadCallinfoBbs, 35, {{1, TDUserName}, {1, TDAlias}, {3, TDCityState}, {17, TDPhoneNumber}}},
    {"SFDOORS.DAT", ReadSfdoorsDat, 24, {{2, TDUserName}, {2, TDAlias}}},
    {"CHAIN.TXT", ReadChainTxt, 21, {{2, TDAlias}, {3, TDUserName}}},
    {"PCBOARD.SYS", ReadPcboardSys, 0, {}},
};

// The file's lines as DOS text mode gives them: Ctrl-Z ends the file, LF or CR LF ends a
// line, a last line without an end still counts; each cut to the 255 characters of gline.
std::vector<std::string> TextLines(std::string bytes) {
  size_t end = bytes.find('\x1A');
  if (end != std::string::npos) bytes.resize(end);
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    size_t at = bytes.find('\n', from);
    std::string line = bytes.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (at != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(0, kDoorLineSize - 1));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return lines;
}

// What a text field holds of a line: up to its first NUL, at most 80 characters.
std::string AsField(const std::string &line) {
  return line.substr(0, std::min(line.find('\0'), static_cast<size_t>(kDoorStringSize - 1)));
}

void CheckTextGlobals() {
  for (const char *text :
       {TDUserName, TDUserFirstName, TDCityState, TDPhoneNumber, TDBBSName, TDSysopName, TDAlias, doorfilepath}) {
    FUZZ_CHECK(strnlen(text, kDoorStringSize) < kDoorStringSize, "a text global runs past its field");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  if (size < 1) return 0;
  const Format &format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
  static const std::string directory = [] {
    std::string dir = FuzzDir() + "/drop/";
    FuzzWriteFile("drop/.keep", "");
    return dir;
  }();
  FuzzParts parts(data + 1, size - 1, format.lines == 0 ? 2 : 1);
  FuzzWriteFile(std::string("drop/") + format.file, parts.part[0]);
  if (format.lines == 0) FuzzWriteFile("drop/USERS", parts.part[parts.count - 1]);

  ResetDoorGlobals();
  CopyToField(doorfilepath, sizeof doorfilepath, directory.c_str());
  FuzzStartupErrorsThrow(true);
  bool ended = false;
  try {
    format.reader();
  } catch (const StartupEnded &) {
    ended = true;
  }
  FuzzStartupErrorsThrow(false);
  if (gfile) {
    fclose(gfile);
    gfile = nullptr;
  }
  CheckTextGlobals();

  if (format.lines == 0) {
    bool complete = parts.part[0].size() >= 128 && parts.part[parts.count - 1].size() >= 400;
    FUZZ_CHECK(ended != complete, "PCBOARD.SYS of %zu and USERS of %zu bytes: ended %d", parts.part[0].size(),
               parts.part[parts.count - 1].size(), ended);
    return 0;
  }
  std::vector<std::string> lines = TextLines(parts.part[0]);
  bool complete = static_cast<int>(lines.size()) >= format.lines;
  FUZZ_CHECK(ended != complete, "%s of %zu lines: ended %d", format.file, lines.size(), ended);
  if (ended) return 0;
  for (const auto &[line, global] : format.texts) {
    FUZZ_CHECK(AsField(lines[line - 1]) == global, "%s line %d read as \"%s\"", format.file, line, global);
  }
  return 0;
}
