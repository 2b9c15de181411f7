// The export (see export.h): the users the criteria pick (tools/admin/criteria.h), each
// row from the record the last test read. Users above 32767 are out of the door's reach
// and out of the export's.
#include "tools/admin/export.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/match.h"
#include "app/report.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_fields.h"
#include "bbsdata/initialize.h"
#include "bbsdata/users.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/stdout.h"
#include "tools/admin/criteria.h"
#include "tools/admin/present.h"

namespace {

using Format = ExportFormat;

struct Options {
  Criteria criteria;
  ExportStyle style;
  std::string output;
};

void Usage(const std::string &why) { std::fprintf(stderr, "fernwick-admin export: %s\n", why.c_str()); }

bool Parse(const std::vector<std::string> &args, Options &o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    std::string why;
    CriterionOption taken = TakeCriterion(args, i, o.criteria, why);
    if (taken == CriterionOption::Bad) {
      Usage(why);
      return false;
    }
    if (taken == CriterionOption::Taken) continue;
    if (a == "--raw") {
      o.style.raw = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      Usage(a + ": a value is missing, or no such option");
      return false;
    }
    const std::string &v = args[++i];
    if (a == "--format") {
      o.style.format = v == "csv"      ? Format::Csv
                       : v == "json"   ? Format::Json
                       : v == "report" ? Format::Report
                                       : Format::None;
      if (o.style.format == Format::None) {
        Usage("--format is csv, json or report");
        return false;
      }
    } else if (a == "--output") {
      o.output = v;
    } else if (a == "--charset") {
      if (v != "cp437" && v != "utf-8") {
        Usage("--charset is cp437 or utf-8");
        return false;
      }
      o.style.cp437 = v == "cp437";
    } else {
      Usage("no option " + a);
      return false;
    }
  }
  if (o.style.format == Format::None) {
    Usage("--format csv, json or report is needed");
    return false;
  }
  if (o.style.format == Format::Json && o.style.cp437) {
    Usage("JSON is UTF-8; --charset cp437 is for csv");
    return false;
  }
  return true;
}

// The export's columns are the user fields, in the editor's order down each column. The
// password is shown there masked, and is here only as whether there is one.
enum class Kind { Text, Number, Bool };
Kind ColumnKind(const UserField &field) {
  switch (field.value) {
    case FieldValue::Text:
    case FieldValue::Char:
      return Kind::Text;
    case FieldValue::Secret:
    case FieldValue::YesNo:
      return Kind::Bool;
    case FieldValue::UserNumber:
    case FieldValue::Number:
      break;
  }
  return Kind::Number;
}

// A stored text (CP437 bytes) as the door's screens show it: a control byte would reach
// the sysop's terminal as a command, so each is '?'.
std::string Shown(std::string text) {
  for (char &c : text)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

// A text a spreadsheet would take for a formula (a caller may type "=HYPERLINK(...)" as
// a city) is given a leading ' that keeps it a text.
std::string SafeCell(const std::string &stored) {
  bool formula = !stored.empty() && std::string("=+-@\t\r").find(stored[0]) != std::string::npos;
  return (formula ? "'" : "") + Shown(stored);
}

// The record with its texts as the door's screens show them, for the report's line.
USERSDATA ShownRecord(const USERSDATA &user) {
  USERSDATA shown = user;
  for (const UserField &f : UserFields) {
    if (f.value != FieldValue::Text && f.value != FieldValue::Secret) continue;
    char *field = reinterpret_cast<char *>(&shown) + f.offset;
    std::string text = Shown(std::string(field, strnlen(field, f.size)));
    std::memcpy(field, text.data(), text.size());
  }
  return shown;
}

// RFC 4180: a field with a comma, a quote or a line break in quotes, its quotes doubled.
std::string CsvField(const std::string &text) {
  // A text without special characters goes out bare. Al "Ace" Fox becomes "Al ""Ace"" Fox", with
  // the outer quotes added.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

void ExportWriter::Begin() {
  if (style.format == Format::Report) PrintReportHeader(out);
  if (style.format == Format::Json) std::fputs("[", out);
  if (style.format != Format::Csv) return;
  std::string header;
  for (const UserField &f : UserFields) header += std::string(header.empty() ? "" : ",") + f.name;
  std::fprintf(out, "%s\r\n", header.c_str());
}

void ExportWriter::Row(int32_t user, const USERSDATA &u) {
  ++rows;
  if (style.format == Format::Report) {
    PrintReportLine(out, user, style.raw ? u : ShownRecord(u));
    return;
  }
  // JSON escapes every control byte itself.
  auto Cell = [&](const std::string &text) {
    return style.raw || style.format == Format::Json ? text : SafeCell(text);
  };
  std::string line;
  for (const UserField &f : UserFields) {
    Kind kind = ColumnKind(f);
    std::string text = FieldText(f, user, u);
    if (kind == Kind::Bool && style.format == Format::Json) text = text == "yes" ? "true" : "false";
    if (kind == Kind::Text) text = style.cp437 ? Cell(text) : Cp437TextUtf8(Cell(text));
    if (style.format == Format::Csv) {
      line += (line.empty() ? "" : ",") + (kind == Kind::Text ? CsvField(text) : text);
    } else {
      line += std::string(line.empty() ? "{" : ",") + JsonString(f.name) + ":" +
              (kind == Kind::Text ? JsonString(text) : text);
    }
  }
  if (style.format == Format::Csv) std::fprintf(out, "%s\r\n", line.c_str());
  else std::fprintf(out, "%s\n%s}", rows == 1 ? "" : ",", line.c_str());
}

void ExportWriter::End() {
  if (style.format == Format::Json) std::fputs(rows == 0 ? "]\n" : "\n]\n", out);
}

int ExportUsers(const AdminConfig &config, const std::vector<std::string> &args) {
  Options o;
  if (!Parse(args, o)) return -1;
  if (!DataSetFilesPresent(config, "export")) return 1;
  OpenDataSet(config);
  if (std::string why; !CriteriaFitDataSet(o.criteria, why)) {
    Usage(why);
    return -1;
  }
  FILE *out = stdout;
  // Only a regular file (or /dev/null) is opened, and without waiting: a FIFO's open would
  // wait for a reader for ever.
  if (!o.output.empty() && o.output != "/dev/stdout" && (out = PlatformOpenOutputFile(o.output.c_str())) == nullptr) {
    std::fprintf(stderr, "fernwick-admin export: cannot open %s: %s\n", o.output.c_str(),
                 errno == EINVAL ? "not a regular file" : std::strerror(errno));
    return 1;
  }
  ExportWriter writer{out, o.style};
  writer.Begin();
  constexpr int32_t kProgressStep = 1000;
  bool progress = StdErrIsTerminal();
  UserPass pass;  // USERS.DAT read ahead in chunks, each criterion of a user on one read of it
  for (int32_t u = o.criteria.from; u <= pass.Length(u) && u <= HighestReachableUser; ++u) {
    if (progress && u % kProgressStep == 0) std::fprintf(stderr, "\rexport: user %d of %d", u, pass.Length(u));
    if (MatchesCriteria(o.criteria, u)) writer.Row(u, TBUsers_Dat.Data);
  }
  if (progress && TBUsers_Dat.Length() >= kProgressStep) std::fprintf(stderr, "\r%40s\r", "");
  if (TBUsers_Dat.Length() > HighestReachableUser) {
    std::fprintf(stderr, "fernwick-admin export: users above %d are out of the door's reach and not exported\n",
                 HighestReachableUser);
  }
  writer.End();
  bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
  if (out != stdout && std::fclose(out) != 0) failed = true;
  if (failed) {
    std::fprintf(stderr, "fernwick-admin export: cannot write %s: %s\n",
                 o.output.empty() ? "standard output" : o.output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
