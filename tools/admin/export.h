// fernwick-admin export: the users that satisfy the search menu's criteria (any number
// of them, all to hold) as CSV, JSON or the door's report lines, with every field of the
// editor's screen.
#pragma once
#include <string>
#include <vector>

#include "tools/admin/dataset.h"

// The exit status, or -1 for a usage error (told on standard error).
int ExportUsers(const AdminConfig &config, const std::vector<std::string> &options);
