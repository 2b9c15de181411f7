// The settings as lines of text (see settings.h): the table for --help, and what one
// reading of a configuration file made of each row, for a listing of a sysop's file.
#include <cstdio>

#include "door/settings.h"

std::vector<std::string> SettingsHelpLines() {
  std::vector<std::string> lines;
  for (const SettingRow &row : kSettingRows) {
    std::string name = std::string(row.name) + "=";
    std::string help = row.help;
    if (row.type == SettingType::Choice) help += ": " + ChoiceWords(row.id);
    char line[160];
    snprintf(line, sizeof line, "  %-15s%-8s%-11s%s", name.c_str(), SettingTypeWord(row.type),
             row.default_value[0] ? row.default_value : "empty", help.c_str());
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SettingsValueLines(const ConfigurationRead &read) {
  std::vector<std::string> lines;
  for (const SettingRow &row : kSettingRows) {
    std::string where = read.Given(row.id) ? "line " + std::to_string(read.LineOf(row.id)) : "default";
    lines.push_back(std::string(row.name) + "=" + read.Text(row.id) + "  (" + where + ")");
  }
  for (const ConfigurationRead::Line &line : read.not_understood) {
    lines.push_back("line " + std::to_string(line.number) + " is no setting: " + line.text);
  }
  if (const ConfigurationRead::Line &unread = read.first_unread; unread.number != 0) {
    lines.push_back("line " + std::to_string(unread.number) +
                    " and the lines below it are not read: an empty line above ends the settings: " + unread.text);
  }
  return lines;
}
