// The configuration file's settings as one table (name, type, range or size, default,
// help, the programs that act on it) and the one reading of a configuration file that
// the door's start-up, the scanner and fernwick-admin share: the fixed lines, every
// settings line matched against the table, the lines nobody understood. Each program
// then takes the rows it uses from what was read; a row not given reads as its default.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Setting {
  Node1,
  Conf,
  Mess,
  Level,
  UpFiles,
  UpKb,
  Time,
  Zap,
  Audit,
  HidePasswords,
  MinLevel,
  SysopLevel,
  ReportDir,
  Com1,
  Com2,
  Com3,
  Com4,
  Stdio,
  Telnet,
  Charset,
  Console,
  Count,  // not a setting: the number of them
};
constexpr size_t kSettingCount = static_cast<size_t>(Setting::Count);
// COM1= .. COM4=, by port number - 1.
constexpr Setting kComPortSettings[] = {Setting::Com1, Setting::Com2, Setting::Com3, Setting::Com4};

enum class SettingType {
  Number,  // decimal as atol reads it; a 16-bit setting keeps the low 16 bits
  YesNo,   // Y or T in either case, or a number whose low 16 bits are not 0
  Text,    // cut to size - 1 characters
  Choice,  // one of the row's words, letter case ignored
};

// The programs that act on a setting (a row may name several).
enum SettingUse : unsigned {
  kUsedByDoor = 1,     // the door's start-up: the caller's line and the console
  kUsedByScanner = 2,  // the user-database screens: data files, validation, editor
  kUsedByAdmin = 4,    // fernwick-admin
};

struct SettingWord {
  const char *word;
  int value;
};

struct SettingRow {
  Setting id;
  const char *name;  // the key as written before its '='
  SettingType type;
  int32_t min, max;           // a number's range, as stored (it wraps, unless clamped)
  size_t size;                // a text's field, terminator included
  const SettingWord *words;   // a choice's words, up to a null word
  const char *default_value;  // as a settings line would give it
  const char *help;           // one line, for --help and the README
  unsigned use;
  // A level that limits who may do what: a number beyond min .. max counts as the nearer
  // bound, so that a large one limits more, never wraps into no limit at all.
  bool clamped = false;
};

// Every setting, in the order of the Setting names.
extern const SettingRow kSettingRows[kSettingCount];
inline const SettingRow &Row(Setting id) { return kSettingRows[static_cast<size_t>(id)]; }
// The setting's key as a configuration line starts with it (its name and '='), for messages and
// for programs that write a configuration.
inline std::string SettingKey(Setting id) { return std::string(Row(id).name) + "="; }

// A choice's value for a word of its row; false when the word is none of them.
bool ChoiceValue(Setting id, const char *word, int &value);
// The spelling of a choice's words for messages, "CP437 or UTF8" (aliases left out).
std::string ChoiceWords(Setting id);

// "number", "Y/N", "text", "choice".
const char *SettingTypeWord(SettingType type);

// The configuration's first six lines come before any setting.
constexpr int kFixedConfigLines = 6;
// Line 1 (its blanks at the end aside) names a BBS whose user files the scanner understands.
bool TakesBbsType(const std::string &line1);

// Removes line feeds, carriage returns, blanks and tabs from the end of text.
char *TrimLineEnd(char *text);

// A configuration file's lines one at a time, as the program reading it takes them (each
// opens the file its own way and reads lines of its own length).
class ConfigLines {
 public:
  virtual ~ConfigLines() = default;
  // Line number (from 1) into line, without its line end; false at the end of the file.
  virtual bool Next(int number, std::string &line) = 0;
};

// What one reading of a configuration file kept.
class ConfigurationRead {
 public:
  struct Line {
    int number;
    std::string text;
  };
  // Lines 1-6 as far as the file has them, without their line ends (blanks kept).
  std::vector<std::string> fixed;
  // Settings lines that start with no key of the table, with their line numbers.
  std::vector<Line> not_understood;
  // The first line with text below the empty line that ends the settings (number 0 when
  // none): it and every line after it are not read, so a sysop is told of them.
  Line first_unread{0, {}};

  // Whether the setting was given, and on which line (its last one); 0 when not.
  bool Given(Setting id) const { return line_[Index(id)] != 0; }
  int LineOf(Setting id) const { return line_[Index(id)]; }
  // The value as given (a text cut to its field), or the row's default.
  const char *Text(Setting id) const;
  int32_t Number(Setting id) const;
  bool Yes(Setting id) const;

  // The settings line of line number: true when a key of the table starts it.
  bool Take(const char *line, int number);

 private:
  static size_t Index(Setting id) { return static_cast<size_t>(id); }
  std::string text_[kSettingCount];
  int line_[kSettingCount] = {};
};

// The fixed lines, then the settings lines up to the end of the file or the first one
// that is empty once trimmed; a key given twice keeps its last value.
void ReadConfigurationLines(ConfigLines &lines, ConfigurationRead &read);

// The table for --help, a line of at most 80 columns per row: name, type, default, help.
std::vector<std::string> SettingsHelpLines();
// What a reading made of each row, "NAME=value  (line N)" or "NAME=value  (default)",
// then "line N is no setting: TEXT" for each line no key starts, and a line for the first
// line below the empty line that ends the settings.
std::vector<std::string> SettingsValueLines(const ConfigurationRead &read);
