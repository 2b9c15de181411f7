// fernwick-admin audit: the door's audit trail (the configuration's AUDIT= file) printed,
// all of it or the lines of one user, from a date on.
#pragma once
#include <string>
#include <vector>

#include "tools/admin/dataset.h"

// The exit status, or -1 for a usage error (told on standard error).
int PrintAudit(const AdminConfig &config, const std::vector<std::string> &options);
