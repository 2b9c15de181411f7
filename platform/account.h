// The Unix account the program runs as, for the tools that name who made a change (the
// audit trail's operator of fernwick-admin's changes).
#pragma once
#include <string>

// The login name of the real user id, or the id's number when the account has no name.
std::string AccountName();
