// The read-only commands (check, export) start only on a data set whose files are all
// there: the data layer creates a missing file empty when it opens it, and a check of
// an empty file made up on the spot would report a BBS that does not exist.
#pragma once

#include "tools/admin/dataset.h"

// True when every file the data layer opens at its start exists under config.node1;
// otherwise each missing one is told on standard error by its path, as "fernwick-admin
// COMMAND: PATH is missing".
bool DataSetFilesPresent(const AdminConfig &config, const char *command);
