// fernwick-admin audit: the audit trail (the configuration's AUDIT= file) printed, all of
// it or the changes of one user, of one field, between two dates; as its lines, each with
// its change's identifier, or as one JSON object per change.
#pragma once
#include <string>
#include <vector>

#include "tools/admin/dataset.h"

// The exit status, or -1 for a usage error (told on standard error).
int PrintAudit(const AdminConfig &config, const std::vector<std::string> &options);
