// The settings table and the shared reading: what a reading keeps of each line (given
// or defaulted, the line it came on, the lines no key starts), where the settings end,
// the one yes/no rule, and the README's settings table against the table itself.
#include "door/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

class Lines : public ConfigLines {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool Next(int number, std::string &line) override {
    if (static_cast<size_t>(number) > lines_.size()) return false;
    line = lines_[static_cast<size_t>(number) - 1];
    return true;
  }

 private:
  std::vector<std::string> lines_;
};

ConfigurationRead Read(std::vector<std::string> settings) {
  std::vector<std::string> lines = {"DOOR32", "/bbs/node1 ", "BBS", "Sysop", "0", "six"};
  lines.insert(lines.end(), settings.begin(), settings.end());
  Lines source(lines);
  ConfigurationRead read;
  ReadConfigurationLines(source, read);
  return read;
}

TEST(SettingsReading, KeepsEachValueWithItsLineAndTheLinesNotUnderstood) {
  ConfigurationRead read = Read({"LEVEL=5", " NODE1=/a", "CHARSET=UTF8  \t", "node1=/b", "LEVEL=20", "COM1=", "STDIO",
                                 "AUDIT=" + std::string(100, 'x'), "", "TIME=9"});
  // Fixed lines are kept raw: the blank after the path stays and "six" is not checked.
  EXPECT_EQ(read.fixed, (std::vector<std::string>{"DOOR32", "/bbs/node1 ", "BBS", "Sysop", "0", "six"}));
  EXPECT_EQ(read.Number(Setting::Level), 20);  // the last one wins, with its line
  EXPECT_EQ(read.LineOf(Setting::Level), 11);
  // A setting's value loses the blanks and tabs at its end.
  EXPECT_STREQ(read.Text(Setting::Charset), "UTF8");
  EXPECT_TRUE(read.Given(Setting::Com1));  // given empty is not the default
  EXPECT_STREQ(read.Text(Setting::Com1), "");
  // The value is cut to leave room for the terminating NUL in the row's size.
  EXPECT_EQ(std::string(read.Text(Setting::Audit)), std::string(Row(Setting::Audit).size - 1, 'x'));
  // Not given, and after the empty line: the defaults.
  EXPECT_FALSE(read.Given(Setting::Node1));
  EXPECT_EQ(read.LineOf(Setting::Node1), 0);
  EXPECT_FALSE(read.Given(Setting::Time));
  EXPECT_EQ(read.Number(Setting::Time), -1);
  EXPECT_STREQ(read.Text(Setting::Com2), "/dev/ttyS1");
  std::vector<std::pair<int, std::string>> odd;
  for (const ConfigurationRead::Line &line : read.not_understood) odd.emplace_back(line.number, line.text);
  // A key has to start the line and match in case, so both NODE1 attempts land here instead of
  // setting a value. A line without '=' does too.
  EXPECT_EQ(odd, (std::vector<std::pair<int, std::string>>{{8, " NODE1=/a"}, {10, "node1=/b"}, {13, "STDIO"}}));
  EXPECT_EQ(read.first_unread.number, 16);  // kept to be told of, not read
  EXPECT_EQ(read.first_unread.text, "TIME=9");
  // Blank lines after the end of the settings are nothing to tell of, and number 0 says so.
  EXPECT_EQ(Read({"LEVEL=5", "", " \t", "\r"}).first_unread.number, 0);
}

TEST(SettingsReading, AFileEndingInItsFixedLinesHasNoSettings) {
  // The file stops after its fifth line, so there is neither a sixth line nor a setting.
  Lines source({"TRIBBS", "/d", "B", "S", "0"});
  ConfigurationRead read;
  ReadConfigurationLines(source, read);
  EXPECT_EQ(read.fixed.size(), 5u);
  EXPECT_EQ(read.Number(Setting::Level), -1);
}

TEST(SettingsReading, EveryYesNoSettingReadsYesTheSameWay) {
  // A first letter Y or T in either case means yes, and so does a number other than 0. A leading
  // blank spoils the letter. 65536 is no, as its low 16 bits are all 0.
  const std::pair<const char *, bool> cases[] = {
      {"Y", true},  {"y", true}, {"yes", true}, {"T", true},   {"true", true},
      {"1", true},  {"2", true}, {"-1", true},  {"N", false},  {"no", false},
      {"0", false}, {"", false}, {"x", false},  {" Y", false}, {"65536", false},
  };
  for (const SettingRow &row : kSettingRows) {
    // Going through the table means a yes/no row added later is tested without a change here.
    if (row.type != SettingType::YesNo) continue;
    for (auto [value, yes] : cases) {
      SCOPED_TRACE(std::string(row.name) + "=" + value);
      EXPECT_EQ(Read({std::string(row.name) + "=" + value}).Yes(row.id), yes);
    }
  }
}

TEST(SettingsListing, HelpHasALineOfEightyColumnsPerRow) {
  std::vector<std::string> lines = SettingsHelpLines();
  ASSERT_EQ(lines.size(), kSettingCount);
  for (size_t i = 0; i < kSettingCount; ++i) {
    // rfind with position 0 looks at the start alone, so this is a test for a prefix.
    EXPECT_EQ(lines[i].rfind("  " + std::string(kSettingRows[i].name) + "= ", 0), 0u) << lines[i];
    EXPECT_LE(lines[i].size(), 80u) << lines[i];
  }
  // The enumerator serves as an index, so the settings must be declared in the order of the
  // table's rows.
  EXPECT_NE(lines[static_cast<size_t>(Setting::Charset)].find("CP437, UTF8 or AUTO"), std::string::npos);
}

TEST(SettingsListing, ValuesSayWhereTheyCameFrom) {
  std::vector<std::string> lines = SettingsValueLines(Read({"LEVEL=20", "LEVLE=30", "COM2=/dev/ttyUSB0"}));
  auto has = [&](const std::string &text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(has("LEVEL=20  (line 7)"));
  EXPECT_TRUE(has("COM2=/dev/ttyUSB0  (line 9)"));
  EXPECT_TRUE(has("COM1=/dev/ttyS0  (default)"));
  EXPECT_TRUE(has("NODE1=  (default)"));
  EXPECT_EQ(lines.back(), "line 8 is no setting: LEVLE=30");
  // The misspelt key adds one line after the settings and leaves the count of settings as it is.
  EXPECT_EQ(lines.size(), kSettingCount + 1);
}

// The README's settings table: a row per setting with its default, and no other rows.
TEST(SettingsTable, TheReadmeDocumentsEveryRowWithItsDefault) {
  std::ifstream readme(std::string(FERNWICK_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme);
  std::map<std::string, std::string> documented;  // name -> default cell
  std::string line;
  bool in_table = false;
  while (std::getline(readme, line)) {
    if (line.rfind("| Setting | Default |", 0) == 0) {
      in_table = true;
    } else if (in_table && line.rfind("| `", 0) == 0) {
      std::vector<std::string> cells;
      // Dropping the leading bar keeps the split from giving an empty first cell.
      std::stringstream row(line.substr(1));
      // A cell has one blank on either side: " `LEVEL=` " becomes "`LEVEL=`".
      for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell.substr(1, cell.size() - 2));
      ASSERT_GE(cells.size(), 3u) << line;
      ASSERT_TRUE(cells[0].size() > 3 && cells[0].substr(cells[0].size() - 2) == "=`") << line;
      // Of the 8 characters in "`LEVEL=`", 8 - 3 = 5 are taken from index 1, which leaves LEVEL
      // without the backquotes and the '='.
      documented[cells[0].substr(1, cells[0].size() - 3)] = cells[1];
    } else if (in_table && line.rfind("|---", 0) != 0) {
      // The first line that is neither a row nor the rule under the heading ends the table, so
      // later tables are not mixed in.
      in_table = false;
    }
  }
  for (const SettingRow &row : kSettingRows) {
    SCOPED_TRACE(row.name);
    auto at = documented.find(row.name);
    if (at == documented.end()) {
      ADD_FAILURE() << "no README row";
      continue;
    }
    const std::string &cell = at->second, def = row.default_value;
    if (def.empty()) {
      EXPECT_EQ(cell.rfind("empty", 0), 0u) << cell;
    } else {
      // The default may stand in backquotes, alone, or before a blank and more words. Asking for
      // the blank keeps a default of 1 from matching a cell of 10.
      bool shown = cell.rfind("`" + def + "`", 0) == 0 || cell == def || cell.rfind(def + " ", 0) == 0;
      EXPECT_TRUE(shown) << cell << " for the default " << def;
    }
    // What has been matched is removed, so whatever remains after the loop is a row without a
    // setting. The cell reference above dies with the entry, so this comes last.
    documented.erase(at);
  }
  for (const auto &[name, cell] : documented) ADD_FAILURE() << "README documents " << name << "=, which is no setting";
}

}  // namespace
