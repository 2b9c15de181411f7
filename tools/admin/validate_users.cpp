// fernwick-admin validate (see validate_users.h): each user loaded as the editor loads
// it and given ValidateUser, the editor's own V; without a welcome message the changes
// it notes are saved by the run, with one ValidateUser saves and posts itself. A dry run
// applies the settings with the message left out, and says what it would post.
#include "tools/admin/validate_users.h"

#include <cstdio>

#include "app/config.h"
#include "app/validate.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "door/settings.h"
#include "tools/admin/bulk.h"
#include "tools/admin/criteria.h"
#include "tools/admin/present.h"

namespace {

void Usage(const std::string &why) { std::fprintf(stderr, "fernwick-admin validate: %s\n", why.c_str()); }

bool PostsMessage() { return ValidationConfig.conference != 0 && ValidationConfig.message_file[0] != '\0'; }

class ValidateCommand : public BulkCommand {
 public:
  ChangeMade Change(size_t, bool dry_run, std::string &) override {
    if (!PostsMessage()) {
      ValidateUser(false);
      return ChangeMade::Noted;
    }
    if (dry_run) {
      int16_t conference = ValidationConfig.conference;
      ValidationConfig.conference = 0;
      ValidateUser(false);
      ValidationConfig.conference = conference;
      return ChangeMade::Noted;
    }
    // Saves what changed, posts, and reads the record again; a save that failed (told)
    // posts nothing and leaves its changes noted.
    if (ValidateUser(false)) return ChangeMade::Noted;
    return ChangeMade::Saved;
  }
  std::string DryRunNote(size_t) override {
    if (!PostsMessage()) return {};
    return std::string("the welcome message of ") + ValidationConfig.message_file + " to conference " +
           std::to_string(ValidationConfig.conference);
  }
};

}  // namespace

int ValidateUsers(const AdminConfig &config, const std::vector<std::string> &args) {
  Criteria criteria;
  BulkOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string why;
    BulkArgument taken = TakeBulkArgument(args, i, criteria, options, why);
    if (taken == BulkArgument::Bad) {
      Usage(why);
      return -1;
    }
    if (taken == BulkArgument::Other) {
      Usage("no option " + args[i]);
      return -1;
    }
  }
  if (!AuditAllows("validate", config, options)) return -1;
  // As the door refuses to start with one of the two: a message with no conference, or
  // a conference with no message, is a mistake of the configuration.
  if ((ValidationConfig.conference != 0) != (ValidationConfig.message_file[0] != '\0')) {
    std::fprintf(stderr, "fernwick-admin validate: the configuration gives one of %s and %s; both or neither\n",
                 SettingKey(Setting::Conf).c_str(), SettingKey(Setting::Mess).c_str());
    return 1;
  }
  if (PostsMessage() && !TBFileExist(ValidationConfig.message_file)) {
    std::fprintf(stderr, "fernwick-admin validate: the welcome message %s (%s) cannot be found\n",
                 ValidationConfig.message_file, SettingKey(Setting::Mess).c_str());
    return 1;
  }
  if (!DataSetFilesPresent(config, "validate")) return 1;
  OpenDataSet(config);
  if (std::string why; !CriteriaFitDataSet(criteria, why)) {
    Usage(why);
    return -1;
  }
  if (PostsMessage() && ValidationConfig.conference > TBNumberOfMessageAreas) {
    std::fprintf(stderr, "fernwick-admin validate: CONF=%d, but the BBS has %d conferences\n",
                 ValidationConfig.conference, TBNumberOfMessageAreas);
    return 1;
  }
  PrepareBulkRun("validate");
  ValidateCommand command;
  BulkTargets targets;
  targets.criteria = &criteria;
  return RunBulk("validate", targets, command, options);
}
