// The bulk commands' run (see bulk.h). A first pass plans every user on a read of its
// record and changes nothing; the second loads each planned user again, makes the change
// once more on that read (so that a counter is raised from what the file holds) and saves
// it under the record's lock. A record another program keeps locked past the data
// layer's minute of retries is skipped and told, and the run goes on.
#include "tools/admin/bulk.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/audit.h"
#include "app/config.h"
#include "app/editor.h"
#include "app/match.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "app/user_fields.h"
#include "bbsdata/error.h"
#include "bbsdata/index.h"
#include "door/globals.h"
#include "door/settings.h"
#include "platform/account.h"
#include "platform/clock.h"
#include "platform/stdout.h"
#include "tools/admin/criteria.h"

const char BulkOptionsHelp[] =
    "  --dry-run   print each user's fields with their old and new values; change nothing\n"
    "  --yes       change more than one user without asking (asked on a terminal, else\n"
    "              refused)\n"
    "  --no-audit  run although the configuration names no audit trail\n";

namespace {

const char *command_name = "";
int errors_told = 0;
bool trail_failed = false;

std::string Trimmed(const char *message) {
  std::string text = message;
  while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.erase(text.begin());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void TellError(const char *format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fprintf(stderr, "fernwick-admin %s: user %d: %s\n", command_name, CurrentUser, Trimmed(message).c_str());
  ++errors_told;
}

void TellProblem(const char *message) {
  std::string text = Trimmed(message);
  if (text.rfind("Unable to write the audit file", 0) == 0) trail_failed = true;
  std::fprintf(stderr, "fernwick-admin %s: user %d: %s\n", command_name, CurrentUser, text.c_str());
  ++errors_told;
}

bool SameValue(const UserField &f, const USERSDATA &a, const USERSDATA &b) {
  if (f.value == FieldValue::Text || f.value == FieldValue::Secret) {
    const char *x = reinterpret_cast<const char *>(&a) + f.offset, *y = reinterpret_cast<const char *>(&b) + f.offset;
    return std::strncmp(x, y, f.size) == 0;
  }
  return FieldNumber(f, a) == FieldNumber(f, b);
}

std::string Shown(const UserField &f, int32_t user, const USERSDATA &record) {
  std::string text = FieldText(f, user, record);
  return f.value == FieldValue::Text || f.value == FieldValue::Char ? Quoted(text) : text;
}

// Each field that differs, by its export name, with its old and new value; empty when
// none does.
std::string Changes(int32_t user, const USERSDATA &before, const USERSDATA &after) {
  std::string text;
  for (const UserField &f : UserFields) {
    if (f.value == FieldValue::UserNumber || SameValue(f, before, after)) continue;
    text += text.empty() ? "" : ", ";
    text += f.value == FieldValue::Secret
                ? std::string(f.name) + " changed"
                : std::string(f.name) + " " + Shown(f, user, before) + " -> " + Shown(f, user, after);
  }
  return text;
}

std::string Who(int32_t user, const USERSDATA &record) {
  return "user " + std::to_string(user) + " " + Quoted(IndexKey(record.Name));
}

struct Plan {
  size_t target;
};

// Asks on the terminal; false, told, when there is none to ask on or the answer is not yes.
bool Confirmed(size_t users) {
  if (!StdInIsTerminal()) {
    std::fprintf(stderr,
                 "fernwick-admin %s: %zu users would change; give --yes to change more than one user when "
                 "standard input is not a terminal to ask on\n",
                 command_name, users);
    return false;
  }
  std::fprintf(stderr, "%s: change %zu users? (y/N) ", command_name, users);
  std::fflush(stderr);
  char answer[16] = {};
  if (!StdInReadLine(answer, sizeof answer)) return false;
  return std::strcmp(answer, "y") == 0 || std::strcmp(answer, "Y") == 0 || std::strcmp(answer, "yes") == 0;
}

// Users done of those planned, on standard error, once the run has taken a second.
struct Progress {
  int64_t start = Clock().Milliseconds();
  bool shown = false, terminal = StdErrIsTerminal();
  void Show(size_t done, size_t of) {
    constexpr int64_t kAfterMs = 1000;
    if (!terminal || done % 64 != 0 || Clock().Milliseconds() - start < kAfterMs) return;
    std::fprintf(stderr, "\r%s: %zu / %zu users", command_name, done, of);
    shown = true;
  }
  ~Progress() {
    if (shown) std::fprintf(stderr, "\r%60s\r", "");
  }
};

}  // namespace

bool TakeBulkOption(const std::string &arg, BulkOptions &options) {
  if (arg == "--dry-run") options.dry_run = true;
  else if (arg == "--yes") options.yes = true;
  else if (arg == "--no-audit") options.no_audit = true;
  else return false;
  return true;
}

BulkArgument TakeBulkArgument(const std::vector<std::string> &args, size_t &i, Criteria &criteria, BulkOptions &options,
                              std::string &why) {
  CriterionOption taken = TakeCriterion(args, i, criteria, why);
  if (taken == CriterionOption::Bad) return BulkArgument::Bad;
  return taken == CriterionOption::Taken || TakeBulkOption(args[i], options) ? BulkArgument::Taken
                                                                             : BulkArgument::Other;
}

USERS_IDX *NameIndexOf(const UserField &field) {
  if (std::strcmp(field.member, "Name") == 0) return &TBUsers_Idx;
  if (std::strcmp(field.member, "Alias") == 0) return &TBAlias_Idx;
  return nullptr;
}

bool AuditAllows(const char *name, const AdminConfig &config, const BulkOptions &options) {
  if (!config.audit.empty() || options.no_audit) return true;
  std::fprintf(stderr,
               "fernwick-admin %s: the configuration sets no %s trail, so nothing would say what changed; "
               "give --no-audit to change users all the same\n",
               name, SettingKey(Setting::Audit).c_str());
  return false;
}

void PrepareBulkRun(const char *name) {
  command_name = name;
  TBErrorRoutine = TellError;
  ConfigProblemHook = TellProblem;
  SetAuditNode("admin");
  KeepAuditOpen(true);
  CopyBounded(TDUserName, AccountName().c_str(), sizeof TDUserName);
}

int RunBulk(const char *name, const BulkTargets &targets, BulkCommand &command, const BulkOptions &options,
            bool one_user) {
  command_name = name;
  size_t matched = 0, refused = 0, skipped = 0, same = 0, changed = 0;
  auto refuse = [&](int32_t user, const std::string &why) {
    std::printf("%s: %s\n", Who(user, TBUsers_Dat.Data).c_str(), why.c_str());
    ++refused;
  };
  // One change of user (target t) on the record in the buffer: planned (told in a dry
  // run), or made and saved; a record that no longer takes it as planned when read again
  // under its lock is taken again from that read, three rounds, for a node writing it.
  auto take = [&](int32_t user, size_t t, bool plan, bool planned_before) -> bool {
    int errors_before = errors_told;
    bool saved = false, refused_here = false, unfinished = false;
    USERSDATA before{};
    for (int round = 0; round < 3 && !saved && !refused_here && errors_told == errors_before; ++round) {
      if (round > 0 && !LoadEditedUser()) break;
      // A trail that cannot be written stops the run before its first change, not after.
      if (!plan && !OpenAuditTrail()) break;
      before = TBUsers_Dat.Data;
      std::string why;
      ChangeMade made = command.Change(t, plan, why);
      if (made == ChangeMade::Refused || (!planned_before && round == 0 && !why.empty())) {
        refuse(user, why);  // a part left is told once, when planned
        refused_here = made == ChangeMade::Refused;
        if (refused_here) break;
      }
      std::string changes = Changes(user, before, TBUsers_Dat.Data), note = command.DryRunNote(t);
      if (made == ChangeMade::Saved) {
        // Read again after its save: a record that differs was saved, though what came
        // after it (the message posted) may have failed, told.
        saved = errors_told == errors_before || !changes.empty();
        unfinished = saved && errors_told != errors_before;
      } else if (changes.empty() && (note.empty() || !plan)) {
        break;  // as it is to be already
      } else if (plan) {
        if (options.dry_run) {
          std::printf("%s: %s\n", Who(user, before).c_str(), changes.empty() ? note.c_str() : changes.c_str());
          if (!changes.empty() && !note.empty()) std::printf("%s: %s\n", Who(user, before).c_str(), note.c_str());
        }
        ForgetUserChanges();
        return true;
      } else {
        SaveResult result = SaveUserQuietly([&](const USERSDATA &fresh) { return command.StillWanted(t, fresh); });
        saved = result.written;
        for (int32_t owner : {result.name_owner, result.alias_owner}) {
          if (owner == 0) continue;
          refuse(user, "that name belongs to user " + std::to_string(owner) + ": the name was not changed");
          refused_here = true;
        }
      }
    }
    ForgetUserChanges();
    if (errors_told != errors_before && !saved) {
      std::printf("%s: skipped\n", Who(user, before).c_str());
      ++skipped;
    } else if (saved) {
      std::string changes = Changes(user, before, TBUsers_Dat.Data);
      std::printf("changed %s: %s\n", Who(user, before).c_str(),
                  changes.empty() ? command.DryRunNote(t).c_str() : changes.c_str());
      ++changed;
      if (unfinished) refuse(user, command.DryRunNote(t) + ": not done");
    } else if (!refused_here) {
      ++same;
    }
    return false;
  };

  // The first pass reads each user once, to match and to plan (or, with no question to
  // ask first, to change it at once).
  bool two_passes = !options.dry_run && (one_user || !options.yes);
  std::vector<std::pair<int32_t, size_t>> plans;
  int32_t last = targets.criteria ? std::min<int32_t>(TBUsers_Dat.Length(), HighestReachableUser)
                                  : static_cast<int32_t>(targets.users.size());
  Progress progress;
  // The matching reads USERS.DAT ahead in chunks, as the export does; each change is
  // still saved on a read of its record under its lock.
  std::optional<UserPass> pass;
  if (targets.criteria) pass.emplace();
  for (int32_t k = targets.criteria ? targets.criteria->from : 1; k <= last && !trail_failed; ++k) {
    int32_t user = targets.criteria ? k : targets.users[static_cast<size_t>(k - 1)];
    size_t t = targets.criteria ? 0 : static_cast<size_t>(k - 1);
    progress.Show(static_cast<size_t>(k), static_cast<size_t>(last));
    CurrentUser = static_cast<int16_t>(user);
    int errors_before = errors_told;
    bool matches = targets.criteria ? MatchesCriteria(*targets.criteria, user) : TBUsers_Dat.Read(user);
    if (errors_told != errors_before) {
      std::printf("user %d: skipped (its record could not be read)\n", user);
      ++skipped;
      continue;
    }
    if (!matches) continue;
    ++matched;
    StartEditingUser();
    if (take(user, t, options.dry_run || two_passes, false)) plans.push_back({user, t});
  }
  if (one_user && plans.size() > 1) {
    std::fprintf(stderr, "fernwick-admin %s: a name or alias is given to one user at a time; %zu users would change\n",
                 name, plans.size());
    return 2;
  }
  if (options.dry_run) {
    std::printf("%s: would change %zu of %zu users matched (%zu as they are to be, %zu refused, %zu skipped)\n", name,
                plans.size(), matched, same, refused, skipped);
    return refused + skipped > 0 ? 1 : 0;
  }
  if (plans.size() > 1 && !options.yes && !Confirmed(plans.size())) {
    std::printf("%s: nothing changed\n", name);
    return 2;
  }
  for (size_t done = 0; done < plans.size() && !trail_failed; ++done) {
    progress.Show(done, plans.size());
    CurrentUser = static_cast<int16_t>(plans[done].first);
    int errors_before = errors_told;
    if (!LoadEditedUser() || errors_told != errors_before) {
      std::printf("user %d: skipped (its record could not be read)\n", plans[done].first);
      ++skipped;
      continue;
    }
    take(plans[done].first, plans[done].second, false, true);
  }
  if (trail_failed) std::fprintf(stderr, "fernwick-admin %s: stopped: the audit trail cannot be written\n", name);
  std::printf("%s: %zu matched, %zu changed, %zu as they were to be, %zu skipped, %zu refused\n", name, matched,
              changed, same, skipped, refused);
  return refused + skipped > 0 || trail_failed ? 1 : 0;
}
