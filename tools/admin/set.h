// fernwick-admin set CONFIG [CRITERIA] FIELD=VALUE...: the given fields of every user the
// criteria match (the export's criteria), saved as the editor saves, beside live nodes.
#pragma once
#include <string>
#include <vector>

#include "tools/admin/dataset.h"

// The exit status, or -1 for a usage error (told on standard error).
int SetUsers(const AdminConfig &config, const std::vector<std::string> &options);
