// The seven drop-file readers. The text formats are tables of {line, how it is read,
// where it goes}, read by one loop; PCBOARD.SYS and USERS are fixed binary blocks.
// The configuration lines that choose a reader are in door/startconfig.cpp.
#include <cstdint>
#include <cstring>

#include "door/globals.h"
#include "door/startfile.h"
#include "door/startup.h"
#include "platform/ascii.h"

namespace {
char gline[kDoorLineSize];  // the line ReadFileLine read last

enum class LineKind {
  kText,       // the whole line, cut to the field
  kNumber16,   // decimal, held within 16 bits
  kNumber32,   // decimal, held within 32 bits
  kFlag,       // 1 on an exact match of match, else 0
  kOnlyIf,     // 1 on an exact match of match, else left alone
  kPort,       // the number after the three letters COM
  kLastName,   // appended to TDUserName after a space
  kSpeedCode,  // CALLINFO.BBS's code for the connection rate
  kSeconds,    // seconds left, kept as minutes (held within 16 bits)
};

struct DropLine {
  int line;
  LineKind kind;
  void *target;
  const char *match = nullptr;
};

// A number past its 16-bit field (40000 minutes from a host that writes seconds) is the
// field's largest, or smallest, not what is left of it in 16 bits.
int16_t Number16(const char *text) { return static_cast<int16_t>(ClampedDecimal(text, INT16_MIN, INT16_MAX)); }

void ApplyLine(const DropLine &use, const char *line) {
  auto *text = static_cast<char *>(use.target);
  auto *number16 = static_cast<int16_t *>(use.target);
  switch (use.kind) {
    case LineKind::kText:
      CopyToField(text, kDoorStringSize, line);
      break;
    case LineKind::kNumber16:
      *number16 = Number16(line);
      break;
    case LineKind::kNumber32:
      *static_cast<int32_t *>(use.target) = ClampedDecimal(line, INT32_MIN, INT32_MAX);
      break;
    case LineKind::kFlag:
      *number16 = strcmp(line, use.match) == 0 ? 1 : 0;
      break;
    case LineKind::kOnlyIf:
      if (strcmp(line, use.match) == 0) *number16 = 1;
      break;
    case LineKind::kPort:
      // A line too short to hold the letters has no number after them.
      *number16 = strlen(line) >= 3 ? Number16(line + 3) : 0;
      break;
    case LineKind::kLastName: {
      size_t used = strlen(text);
      if (used + 1 < kDoorStringSize) {
        text[used] = ' ';
        CopyToField(text + used + 1, kDoorStringSize - used - 1, line);
      }
      break;
    }
    case LineKind::kSpeedCode: {
      static const int32_t kRates[] = {2400, 300, 1200, 9600, 19200, 0};
      int32_t code = ClampedDecimal(line, INT32_MIN, INT32_MAX);
      if (code >= 0 && code <= 5) *static_cast<int32_t *>(use.target) = kRates[code];
      break;
    }
    case LineKind::kSeconds:
      // Held to the seconds whose minutes the field holds.
      *number16 = static_cast<int16_t>(ClampedDecimal(line, INT16_MIN * 60, INT16_MAX * 60) / 60);
      break;
  }
}

// Reads lines 1 up to the last one the table uses, ignored lines included, and closes
// the file there.
template <size_t N>
void ReadTextDropFile(const char *name, const DropLine (&uses)[N]) {
  gfile = OpenDropFile(name);
  int last = 0;
  for (const DropLine &use : uses) last = use.line > last ? use.line : last;
  for (int line = 1; line <= last; ++line) {
    ReadFileLine();
    for (const DropLine &use : uses) {
      if (use.line == line) ApplyLine(use, gline);
    }
  }
  fclose(gfile);
  gfile = nullptr;
}

void AliasIsUserName() { CopyToField(TDAlias, sizeof TDAlias, TDUserName); }

}  // namespace

void ReadFileLine() {
  if (!gfile || !ReadTextLine(gfile, gline, sizeof gline)) {
    StartupError(" Error reading file: %s!\n\a\a", ShownFileName());
  }
}

void TrimSpaces(char *text) {
  size_t start = 0;
  while (text[start] == ' ') ++start;
  size_t length = strlen(text + start);
  memmove(text, text + start, length + 1);
  while (length > 1 && text[length - 1] == ' ') text[--length] = '\0';
}

void ReadTribbsSys() {
  static const DropLine kUses[] = {
      {2, LineKind::kText, TDUserName},
      {4, LineKind::kNumber16, &TDSecurityLevel},
      {6, LineKind::kFlag, &TDAnsiColor, "Y"},
      {7, LineKind::kNumber16, &TDMinutesLeft},
      {8, LineKind::kText, TDPhoneNumber},
      {11, LineKind::kNumber16, &TDNode},
      {12, LineKind::kNumber16, &TDSerialPort},
      {13, LineKind::kNumber32, &TDBaudRate},
      {16, LineKind::kOnlyIf, &TDErrorCorrecting, "Y"},
      {19, LineKind::kText, TDAlias},
  };
  ReadTextDropFile("TRIBBS.SYS", kUses);
}

void ReadDoorSys() {
  static const DropLine kUses[] = {
      {1, LineKind::kPort, &TDSerialPort},         {2, LineKind::kNumber32, &TDBaudRate},
      {4, LineKind::kNumber16, &TDNode},           {10, LineKind::kText, TDUserName},
      {11, LineKind::kText, TDCityState},          {12, LineKind::kText, TDPhoneNumber},
      {15, LineKind::kNumber16, &TDSecurityLevel}, {19, LineKind::kNumber16, &TDMinutesLeft},
      {20, LineKind::kFlag, &TDAnsiColor, "GR"},   {36, LineKind::kText, TDAlias},
  };
  ReadTextDropFile("DOOR.SYS", kUses);
  if (TDSerialPort == 0) TDBaudRate = 0;
}

void ReadDorinfo1Def() {
  static const DropLine kUses[] = {
      {4, LineKind::kPort, &TDSerialPort},
      {5, LineKind::kNumber32, &TDBaudRate},
      {7, LineKind::kText, TDUserName},
      {8, LineKind::kLastName, TDUserName},
      {9, LineKind::kText, TDCityState},
      {10, LineKind::kFlag, &TDAnsiColor, "1"},
      {11, LineKind::kNumber16, &TDSecurityLevel},
      {12, LineKind::kNumber16, &TDMinutesLeft},
  };
  ReadTextDropFile("DORINFO1.DEF", kUses);
  AliasIsUserName();
}

void ReadCallinfoBbs() {
  static const DropLine kUses[] = {
      {1, LineKind::kText, TDUserName},
      {2, LineKind::kSpeedCode, &TDBaudRate},
      {3, LineKind::kText, TDCityState},
      {4, LineKind::kNumber16, &TDSecurityLevel},
      {5, LineKind::kNumber16, &TDMinutesLeft},
      {6, LineKind::kFlag, &TDAnsiColor, "COLOR"},
      {17, LineKind::kText, TDPhoneNumber},
      {29, LineKind::kPort, &TDSerialPort},
      {33, LineKind::kOnlyIf, &TDErrorCorrecting, "MNP/ARQ Connection"},
      {35, LineKind::kNumber16, &TDNode},
  };
  ReadTextDropFile("CALLINFO.BBS", kUses);
  AliasIsUserName();
}

void ReadSfdoorsDat() {
  static const DropLine kUses[] = {
      {2, LineKind::kText, TDUserName},
      {5, LineKind::kNumber32, &TDBaudRate},
      {6, LineKind::kNumber16, &TDSerialPort},
      {7, LineKind::kNumber16, &TDMinutesLeft},
      {10, LineKind::kFlag, &TDAnsiColor, "TRUE"},
      {11, LineKind::kNumber16, &TDSecurityLevel},
      {21, LineKind::kOnlyIf, &TDErrorCorrecting, "TRUE"},
      {24, LineKind::kNumber16, &TDNode},
  };
  ReadTextDropFile("SFDOORS.DAT", kUses);
  AliasIsUserName();
}

void ReadChainTxt() {
  static const DropLine kUses[] = {
      {2, LineKind::kText, TDAlias},
      {3, LineKind::kText, TDUserName},
      {11, LineKind::kNumber16, &TDSecurityLevel},
      {14, LineKind::kFlag, &TDAnsiColor, "1"},
      {16, LineKind::kSeconds, &TDMinutesLeft},
      {20, LineKind::kNumber32, &TDBaudRate},
      {21, LineKind::kNumber16, &TDSerialPort},
  };
  ReadTextDropFile("CHAIN.TXT", kUses);
}

namespace {

// Reads the first size bytes of the drop file name; a shorter file ends the program.
void ReadDropBlock(const char *name, unsigned char *block, size_t size) {
  FILE *file = OpenDropFile(name);
  size_t got = fread(block, 1, size, file);
  fclose(file);
  if (got != size) StartupError(" Error reading file: %s!\n\a\a", ShownFileName());
}

// A fixed-width text of a block: NUL bytes skipped, then trimmed.
void CopyBlockText(char *field, const unsigned char *block, size_t offset, size_t width) {
  char text[kDoorStringSize];
  size_t used = 0;
  for (size_t i = 0; i < width && used + 1 < sizeof text; ++i) {
    if (block[offset + i] != 0) text[used++] = static_cast<char>(block[offset + i]);
  }
  text[used] = '\0';
  TrimSpaces(text);
  CopyToField(field, kDoorStringSize, text);
}

}  // namespace

void ReadPcboardSys() {
  unsigned char pcboard[128];
  unsigned char users[400];
  ReadDropBlock("PCBOARD.SYS", pcboard, sizeof pcboard);
  ReadDropBlock("USERS", users, sizeof users);

  TDAnsiColor = pcboard[11] == 'Y' ? 1 : 0;
  char speed[kDoorStringSize];
  CopyBlockText(speed, pcboard, 18, 5);
  TDBaudRate = DecimalValue(speed);
  CopyBlockText(TDUserName, pcboard, 84, 25);
  TDMinutesLeft = static_cast<int16_t>(pcboard[109] | pcboard[110] << 8);
  TDNode = static_cast<int8_t>(pcboard[111]);
  TDSerialPort = static_cast<int16_t>(pcboard[125] - '0');

  CopyBlockText(TDCityState, users, 25, 24);
  CopyBlockText(TDPhoneNumber, users, 61, 13);
  TDSecurityLevel = users[107];
  AliasIsUserName();
}
