// The character sets a caller's terminal may use, one row each: the words that name it in
// CHARSET= and --charset, whether the door's bytes pass the character filter on the way
// (door/filtered_line.h), and what --check says the caller is sent. A new character set
// is a row here and its converter in the filter.
#pragma once
#include <string>

// Auto: the caller's terminal is asked once the line is open (SettleCallerCharset).
enum class CallerCharset { Cp437, Utf8, Auto };

struct CallerCharsetRow {
  CallerCharset charset;
  const char *word;   // CHARSET=, any case; --charset in lower case
  const char *alias;  // another spelling, or null
  bool converted;     // the door's PC bytes do not go to the caller as they are
  const char *shown;  // for --check: "characters sent as ..."
};

// The first row is the default.
inline constexpr CallerCharsetRow kCallerCharsets[] = {
    {CallerCharset::Cp437, "CP437", nullptr, false, "CP437"},
    {CallerCharset::Utf8, "UTF8", "UTF-8", true, "UTF-8"},
    {CallerCharset::Auto, "AUTO", nullptr, true, "UTF-8 or CP437, as the caller's terminal answers at the start"},
};

const CallerCharsetRow &CallerCharsetOf(CallerCharset charset);
// The words for the command line, "cp437, utf8 or auto", with default_note after the
// default's.
std::string CallerCharsetSwitchWords(const char *default_note);
