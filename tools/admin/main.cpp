// fernwick-admin COMMAND CONFIG ...: the sysop's command line beside the door, on the
// data set that the door's configuration file names, through the same data layer with
// its locks and retries, so that it may run while the BBS and the door run. Exit status
// 0 when all is well, 1 when a problem was found or could not be fixed, 2 for a usage
// error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/admin/audit.h"
#include "tools/admin/bulk.h"
#include "tools/admin/check.h"
#include "tools/admin/check_setup.h"
#include "tools/admin/criteria.h"
#include "tools/admin/dataset.h"
#include "tools/admin/export.h"
#include "tools/admin/present.h"
#include "tools/admin/repair.h"
#include "tools/admin/set.h"
#include "tools/admin/undo.h"
#include "tools/admin/validate_users.h"

namespace {

// Looks up the first argument in a table of subcommands and runs the one it names. On the way main
// reads the configuration file named by the next argument into an AdminConfig and hands the
// function in the table the options that remain. Starting the data layer is left to the command
// functions, so Check and RepairIndex can turn down bad options before anything is opened.
// check-setup goes round the table and gets its arguments untouched, before any configuration is
// read.
constexpr int kUsageError = 2;

// The entries of kCommands are filled by position, so a new member belongs at the end, with a
// default. An entry that stops after run gets no more_help and criteria false; undo gives
// more_help alone.
struct Command {
  const char *name;
  const char *usage;
  const char *help;
  // Gets the options without CONFIG. A result below zero means a usage error, which main turns
  // into the usage line and status 2; any other result becomes the exit status as it is.
  int (*run)(const AdminConfig &config, const std::vector<std::string> &options);
  // Help after the criteria options' lines (criteria: a command that takes them).
  const char *more_help = nullptr;
  // Only decides whether main prints CriteriaHelp between help and more_help; the run function
  // does its own parsing of criteria.
  bool criteria = false;
};

int Check(const AdminConfig &config, const std::vector<std::string> &options) {
  if (!options.empty()) return -1;
  // Must come before OpenDataSet: once the data layer has made the missing files, this test would
  // find them all.
  if (!DataSetFilesPresent(config, "check")) return 1;
  OpenDataSet(config);
  // Whatever CheckDataSet returns other than 0 becomes 1, so a result of 7 does not leave as
  // status 7, nor a negative one pass for a usage error.
  return CheckDataSet() == 0 ? 0 : 1;
}

int RepairIndex(const AdminConfig &config, const std::vector<std::string> &options) {
  if (options.size() > 1 || (options.size() == 1 && options[0] != "--dry-run")) return -1;
  OpenDataSet(config);
  // After the test at the top a single option can only be --dry-run, so the size alone tells a dry
  // run from a real one.
  return RepairIndexes(options.size() == 1);
}

// The order here is the order of the usage list. The help texts are printed one straight after the
// other, so each ends with its own newline, and one that ends in a colon leads into the criteria
// lines.
const Command kCommands[] = {
    {"check", "check CONFIG",
     "  Reads the user file, the name indexes, the rights matrices, SYSDAT1.DAT, MCONF.DAT\n"
     "  and the message headers and texts, and prints every disagreement on a line of its\n"
     "  own (file, record or slot, what was expected), then a summary.\n",
     Check},
    {"repair-index", "repair-index CONFIG [--dry-run]",
     "  Makes USERS.IDX and ALIAS.IDX agree with USERS.DAT, in place, slot by slot, under\n"
     "  the indexes' change locks, safe beside running nodes. --dry-run prints the slots it\n"
     "  would change and changes nothing (status 1 when there are any).\n",
     RepairIndex},
    {"export", "export CONFIG [CRITERIA] --format csv|json|report [--output FILE] [--charset cp437] [--raw]",
     "  Writes the users that match all the criteria given (every user without any), in\n"
     "  user order, with every field of the editor's screen (the password only as whether\n"
     "  one is set), to standard output or FILE. The criteria are the search menu's:\n",
     ExportUsers,
     "  csv: RFC 4180 with a header row, texts in UTF-8 (--charset cp437: the PC's bytes);\n"
     "  json: an array of objects in UTF-8; report: the door's report file, header and lines.\n"
     "  A control byte in a text is shown as ?, as the door shows it, and a CSV text that\n"
     "  starts with = + - @, a tab or a carriage return gets a leading ' so that no\n"
     "  spreadsheet takes it for a formula; --raw writes the texts as stored.\n",
     true},
    {"set", "set CONFIG [CRITERIA] FIELD=VALUE... [--dry-run] [--yes] [--no-audit]",
     "  Gives the fields their values in every user that matches all the criteria (every\n"
     "  user without any), each user's record locked, read again and written with only\n"
     "  those fields changed, as the door's editor saves; each change is a line of the\n"
     "  audit trail. FIELD is an export column (SecurityLevel, ExpireDate, LockedOut, ...;\n"
     "  every one but Number and PasswordSet); a number takes a number in its range, a\n"
     "  yes/no field yes or no, a date its mask (12/31/27). Name and Alias are given to\n"
     "  one user at a time. The criteria are the export's:\n",
     SetUsers, BulkOptionsHelp, true},
    {"validate", "validate CONFIG [CRITERIA] [--dry-run] [--yes] [--no-audit]",
     "  Validates every user that matches all the criteria (every user without any) as the\n"
     "  door's V does, by the configuration's validation settings and welcome message\n"
     "  (fernwick --help lists the settings; the message is posted once to each user), and\n"
     "  saves each as the door saves. A rerun validates again whoever still matches: choose\n"
     "  criteria the validation takes a user out of (--level =5 when it gives level 30). The\n"
     "  criteria are the export's:\n",
     ValidateUsers, BulkOptionsHelp, true},
    {"undo", "undo CONFIG CHANGE... [--dry-run] [--yes] [--no-audit]",
     "  Reverts changes of the audit trail, each named by its identifier (#N or N, as audit\n"
     "  prints it), the latest first: each field goes back to its old value only if it\n"
     "  still holds the value that change wrote; a field changed since is left and told\n"
     "  (status 1). A password change cannot be undone (the trail never holds passwords),\n"
     "  nor a message posted (it is not deleted), nor a usergram or an access right.\n",
     UndoChanges, BulkOptionsHelp},
    {"audit", "audit CONFIG [--user N] [--since DATE] [--until DATE] [--field NAME] [--format text|json]",
     "  Prints the audit trail, the file the configuration's audit setting names: one line per\n"
     "  change, each with its identifier (#N, where the line starts in the file), which undo\n"
     "  takes. --user N: the changes of user N; --since DATE, --until DATE: from, up to DATE\n"
     "  (YYYY-MM-DD with an optional time HH:MM or HH:MM:SS; a day or minute given is taken\n"
     "  whole); --field NAME: the changes of that field (as the trail or the export names\n"
     "  it); --format json: one object per change (id, time, node, operator, user, action,\n"
     "  fields).\n",
     PrintAudit},
};

// The caller picks the stream: standard output when help was asked for, standard error after a
// mistake. check-setup has no table entry, so its usage line is added by hand.
void PrintUsage(FILE *to) {
  std::fprintf(to, "usage: fernwick-admin COMMAND CONFIG [OPTIONS]\n");
  for (const Command &c : kCommands) std::fprintf(to, "       fernwick-admin %s\n", c.usage);
  std::fprintf(to, "       fernwick-admin %s\n", kCheckSetupUsage);
  std::fprintf(to,
               "CONFIG is the door's configuration file. fernwick-admin COMMAND --help for more.\n"
               "Exit status: 0 all well, 1 a problem found or not fixed, 2 a usage error.\n");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return kUsageError;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  // Shifted by one, so that CheckSetup finds its own name in argv[0] and its options from argv[1]
  // on.
  if (name == "check-setup") return CheckSetup(argc - 1, argv + 1);
  for (const Command &c : kCommands) {
    if (name != c.name) continue;
    // CONFIG is still options[0] here. With no argument after the command, argc is 2 and the range
    // is empty.
    std::vector<std::string> options(argv + 2, argv + argc);
    // Looked for before CONFIG is tested or read, so "export --help" works without a configuration
    // file; the test below would refuse it for its leading dashes.
    for (const std::string &o : options) {
      if (o == "--help" || o == "-h") {
        std::printf("usage: fernwick-admin %s\n%s", c.usage, c.help);
        std::printf("%s%s", c.criteria ? CriteriaHelp : "", c.more_help != nullptr ? c.more_help : "");
        return 0;
      }
    }
    // rfind from position 0 matches only a prefix. A forgotten CONFIG, as in "export --format
    // csv", stops here instead of "--format" being opened as a file.
    if (options.empty() || options[0].rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: fernwick-admin %s\n", c.usage);
      return kUsageError;
    }
    AdminConfig config;
    std::string error;
    if (!ReadAdminConfig(options[0], config, error)) {
      std::fprintf(stderr, "fernwick-admin: %s\n", error.c_str());
      return 1;
    }
    // Check refuses a list that is not empty, so with CONFIG left in, every check would end as a
    // usage error.
    options.erase(options.begin());
    int status = c.run(config, options);
    // Passed on unchanged, -1 would reach a POSIX shell as status 255.
    if (status < 0) {
      std::fprintf(stderr, "usage: fernwick-admin %s\n", c.usage);
      return kUsageError;
    }
    return status;
  }
  // Reached only when no entry has this name, since a match returns on every path through the
  // loop.
  std::fprintf(stderr, "fernwick-admin: no command %s\n", name.c_str());
  PrintUsage(stderr);
  return kUsageError;
}
