// fernwick-admin validate CONFIG [CRITERIA]: the configuration's validation (LEVEL=,
// TIME=, UPFILES=, UPKB=, ZAP=, and the welcome message of CONF= and MESS=) applied to
// every user the criteria match, exactly as the editor's V and its save.
#pragma once
#include <string>
#include <vector>

#include "tools/admin/dataset.h"

// The exit status, or -1 for a usage error (told on standard error).
int ValidateUsers(const AdminConfig &config, const std::vector<std::string> &options);
