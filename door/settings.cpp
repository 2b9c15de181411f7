// The settings table and the shared reading of a configuration file (see settings.h).
// To add a setting: a name in Setting, a row here in the same place, a row in the
// README's settings table, and the code of the program that acts on it.
#include "door/settings.h"

#include <array>
#include <climits>
#include <cstring>

#include "door/caller_charset.h"
#include "door/hostcaller.h"
#include "door/serial.h"
#include "platform/ascii.h"

namespace {

// kInt16Max is also the bound by which ConfigurationRead::Number tells a 16-bit setting from a
// 32-bit one, so a row's max decides how its value is stored.
constexpr int32_t kInt16Min = -32768, kInt16Max = 32767;
constexpr int32_t kInt32Min = INT32_MIN, kInt32Max = INT32_MAX;
// NODE1= fills the data layer's 81-byte main directory; MESS= and AUDIT= hold 79.
constexpr size_t kDirectorySize = 81, kFileNameSize = 80;
constexpr size_t kConsolePathSize = sizeof HostCallerSettings::console;

// Rows without words point at this lone terminator rather than at null, so the loops in
// ChoiceValue and ChoiceWords end at once for them.
constexpr SettingWord kNoWords[] = {{nullptr, 0}};
// CHARSET='s words are the caller's character sets' (door/caller_charset.h), their
// values CallerCharset's.
constexpr size_t CharsetWordCount() {
  size_t count = 1;  // the null word
  // Three rows of which one has an alias give 1 + 2 + 1 + 1 = 5 entries.
  for (const CallerCharsetRow &row : kCallerCharsets) count += row.alias != nullptr ? 2 : 1;
  return count;
}
// A row's own word goes in before its alias, and ChoiceWords depends on that: it shows the first
// word of each value and drops later ones. The array's size comes from the same count, so the null
// word lands in the last element.
constexpr std::array<SettingWord, CharsetWordCount()> CharsetWords() {
  std::array<SettingWord, CharsetWordCount()> words{};
  size_t n = 0;
  for (const CallerCharsetRow &row : kCallerCharsets) {
    int value = static_cast<int>(row.charset);
    words[n++] = {row.word, value};
    if (row.alias != nullptr) words[n++] = {row.alias, value};
  }
  words[n] = {nullptr, 0};
  return words;
}
constexpr std::array<SettingWord, CharsetWordCount()> kCharsetWords = CharsetWords();

constexpr unsigned kScanner = kUsedByScanner, kDoor = kUsedByDoor;

// These rows are not clamped: a value outside a 16-bit range wraps when read, 40000 becoming
// -25536.
constexpr SettingRow Number(Setting id, const char *name, int32_t min, int32_t max, const char *def, const char *help) {
  return {id, name, SettingType::Number, min, max, 0, kNoWords, def, help, kScanner};
}
// The final true sets clamped, so 40000 reads as 32767 here instead of wrapping to a negative
// level.
constexpr SettingRow Limit(Setting id, const char *name, const char *help) {
  return {id, name, SettingType::Number, 0, kInt16Max, 0, kNoWords, "0", help, kScanner, true};
}
constexpr SettingRow YesNo(Setting id, const char *name, unsigned use, const char *help) {
  return {id, name, SettingType::YesNo, 0, 1, 0, kNoWords, "N", help, use};
}
// size counts the terminator and must be at least 1, since Take subtracts one from it to find how
// many characters to keep.
constexpr SettingRow Text(Setting id, const char *name, size_t size, const char *def, unsigned use, const char *help) {
  return {id, name, SettingType::Text, 0, 0, size, kNoWords, def, help, use};
}

}  // namespace

// Row() indexes this table by the enum's value, so a row's place matters as much as its id. It
// stands outside the unnamed namespace because the header declares it extern for other files.
constexpr SettingRow kSettingRows[kSettingCount] = {
    Text(Setting::Node1, "NODE1", kDirectorySize, "", kScanner | kUsedByAdmin,
         "main directory of node 1 (the BBS's data)"),
    Number(Setting::Conf, "CONF", kInt16Min, kInt16Max, "0", "conference of the welcome message; 0 none"),
    Text(Setting::Mess, "MESS", kFileNameSize, "", kScanner, "the validation's welcome message file"),
    Number(Setting::Level, "LEVEL", kInt16Min, kInt16Max, "-1", "level a validated user gets; -1 unchanged"),
    Number(Setting::UpFiles, "UPFILES", kInt32Min, kInt32Max, "0", "added to a validated user's uploaded files"),
    Number(Setting::UpKb, "UPKB", kInt32Min, kInt32Max, "0", "added to a validated user's uploaded KB"),
    Number(Setting::Time, "TIME", kInt16Min, kInt16Max, "-1", "minutes a validated user gets; -1 unchanged"),
    YesNo(Setting::Zap, "ZAP", kScanner, "validation resets the user's day"),
    Text(Setting::Audit, "AUDIT", kFileNameSize, "", kScanner | kUsedByAdmin, "the audit trail's file; empty: none"),
    YesNo(Setting::HidePasswords, "HIDEPASSWORDS", kScanner, "the editor shows passwords as asterisks"),
    Limit(Setting::MinLevel, "MINLEVEL", "a remote caller below it is turned away"),
    Limit(Setting::SysopLevel, "SYSOPLEVEL", "a remote operator below it is a co-sysop"),
    Text(Setting::ReportDir, "REPORTDIR", kFileNameSize, "", kScanner, "remote operators' reports, by bare name"),
    Text(Setting::Com1, "COM1", kCommDevicePathSize, "/dev/ttyS0", kDoor, "the Linux device of COM port 1"),
    Text(Setting::Com2, "COM2", kCommDevicePathSize, "/dev/ttyS1", kDoor, "the Linux device of COM port 2"),
    Text(Setting::Com3, "COM3", kCommDevicePathSize, "/dev/ttyS2", kDoor, "the Linux device of COM port 3"),
    Text(Setting::Com4, "COM4", kCommDevicePathSize, "/dev/ttyS3", kDoor, "the Linux device of COM port 4"),
    YesNo(Setting::Stdio, "STDIO", kDoor, "the caller is on standard I/O (--stdio)"),
    YesNo(Setting::Telnet, "TELNET", kDoor, "telnet on standard I/O (--telnet)"),
    {Setting::Charset, "CHARSET", SettingType::Choice, 0, 0, 0, kCharsetWords.data(), kCallerCharsets[0].word,
     "the caller's characters", kDoor},
    Text(Setting::Console, "CONSOLE", kConsolePathSize, "", kDoor, "the sysop's screen under standard I/O"),
};

namespace {
// A row left out is caught too: the array's tail is then zero-filled, and its id of 0 matches only
// the first place.
constexpr bool RowsInOrder() {
  for (size_t i = 0; i < kSettingCount; ++i) {
    if (static_cast<size_t>(kSettingRows[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "kSettingRows in the order of Setting");
}  // namespace

// On false, value is left as the caller had it.
bool ChoiceValue(Setting id, const char *word, int &value) {
  for (const SettingWord *w = Row(id).words; w->word != nullptr; ++w) {
    if (SameIgnoringCase(word, w->word)) {
      value = w->value;
      return true;
    }
  }
  return false;
}

std::string ChoiceWords(Setting id) {
  std::vector<const char *> words;
  const SettingWord *first = Row(id).words;
  for (const SettingWord *w = first; w->word != nullptr; ++w) {
    bool alias = false;
    // A word is an alias when an earlier one has the same value: A=0, B=1, C=1 yields "A or B".
    for (const SettingWord *before = first; before != w; ++before) alias = alias || before->value == w->value;
    if (!alias) words.push_back(w->word);
  }
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // Three words come out as "A, B or C": a comma before the second, "or" before the last.
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

const char *SettingTypeWord(SettingType type) {
  switch (type) {
    case SettingType::Number:
      return "number";
    case SettingType::YesNo:
      return "Y/N";
    case SettingType::Text:
      return "text";
    case SettingType::Choice:
      return "choice";
  }
  return "";
}

// The trim works on a copy and only moves the terminator, not the string's length, so the
// comparisons go through c_str().
bool TakesBbsType(const std::string &line1) {
  std::string type = line1.c_str();
  TrimLineEnd(type.data());
  // A host's DOOR32.SYS tells of the same TRIBBS system's caller.
  return SameIgnoringCase(type.c_str(), "TRIBBS") || SameIgnoringCase(type.c_str(), "DOOR32");
}

char *TrimLineEnd(char *text) {
  size_t n = strlen(text);
  // The n > 0 test comes first so that an empty or all-blank text never reads before its start.
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '\t')) {
    text[--n] = '\0';
  }
  return text;
}

// A given value's pointer leads into this object, so it must not be used after the object is gone
// or after Take stores the same key again.
const char *ConfigurationRead::Text(Setting id) const {
  return Given(id) ? text_[Index(id)].c_str() : Row(id).default_value;
}

int32_t ConfigurationRead::Number(Setting id) const {
  // Clamping must come before any narrowing: 65536 cut to its low 16 bits would be 0, which for a
  // level means no limit.
  if (Row(id).clamped) return ClampedDecimal(Text(id), Row(id).min, Row(id).max);
  int32_t value = DecimalValue(Text(id));
  return Row(id).max <= kInt16Max ? static_cast<int16_t>(value) : value;
}

bool ConfigurationRead::Yes(Setting id) const {
  const char *value = Text(id);
  char c = UpperCaseAscii(value[0]);
  // Only the first letter counts, so "Yes" and "true" both pass; 65536 does not, its low 16 bits
  // being 0.
  return c == 'Y' || c == 'T' || static_cast<int16_t>(DecimalValue(value)) != 0;
}

bool ConfigurationRead::Take(const char *line, int number) {
  for (const SettingRow &row : kSettingRows) {
    size_t length = strlen(row.name);
    // The key is matched in its exact case with '=' directly after it, so "mess=" and "MESS =" are
    // both refused.
    if (strncmp(line, row.name, length) != 0 || line[length] != '=') continue;
    const char *value = line + length + 1;
    size_t i = Index(row.id);
    // Only texts are cut, an 80-byte field keeping 79 characters; numbers and words stay whole for
    // Number and ChoiceValue to interpret.
    text_[i].assign(value, row.type == SettingType::Text ? strnlen(value, row.size - 1) : strlen(value));
    // The line number doubles as the given mark, so it must not be 0. "AUDIT=" with nothing after
    // it still counts as given and reads as empty, not as the default.
    line_[i] = number;
    return true;
  }
  return false;
}

void ReadConfigurationLines(ConfigLines &lines, ConfigurationRead &read) {
  std::string line;
  int number = 1;
  for (; number <= kFixedConfigLines && lines.Next(number, line); ++number) read.fixed.push_back(line);
  if (number <= kFixedConfigLines) return;
  for (; lines.Next(number, line); ++number) {
    // A settings line is a C string: a NUL byte ends it.
    std::string setting = line.c_str();
    TrimLineEnd(setting.data());
    // Without this the string would keep its old length, and a line of blanks would not count as
    // empty below.
    setting.resize(strlen(setting.c_str()));
    if (setting.empty()) {
      // number still names the empty line, so it is raised before each read: empty at 9, blank at
      // 10, text at 11 records 11.
      while (lines.Next(++number, line)) {
        TrimLineEnd(line.data());
        line.resize(strlen(line.c_str()));
        if (line.empty()) continue;
        read.first_unread = {number, line};
        break;
      }
      return;
    }
    if (!read.Take(setting.c_str(), number)) read.not_understood.push_back({number, setting});
  }
}
