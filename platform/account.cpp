// The account's name from the password database (see account.h).
#include "platform/account.h"

#include <pwd.h>
#include <unistd.h>

std::string AccountName() {
  uid_t uid = getuid();
  const passwd *entry = getpwuid(uid);
  if (entry != nullptr && entry->pw_name != nullptr && entry->pw_name[0] != '\0') return entry->pw_name;
  return std::to_string(uid);
}
