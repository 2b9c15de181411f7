// fernwick-admin undo CONFIG CHANGE...: the changes of the audit trail named by their
// identifiers reverted, each field only while it still holds what that change wrote; a
// field changed since is left and told, a password or a posted message cannot be.
#pragma once
#include <string>
#include <vector>

#include "tools/admin/dataset.h"

// The exit status, or -1 for a usage error (told on standard error).
int UndoChanges(const AdminConfig &config, const std::vector<std::string> &options);
