// The per-user message counters kept in step with the message base: messages posted
// (USERS.DAT) and messages waiting in a conference (USERS.SPM), each a read, change and
// write of one record under one lock (TBLeaveLocked), found through the name indexes,
// so that an update made by another node at the same moment is never lost.
#include <cstdint>

#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/message.h"
#include "bbsdata/users.h"

namespace {

// A count outside 0..32767 would read back as a negative number of waiting messages.
int16_t Bounded(int32_t count) {
  if (count < 0) return 0;
  if (count > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(count);
}

// The user number of a name the indexes know, if USERS.DAT holds that user: an index
// entry pointing past its end would otherwise make a write append a user, or a row of
// USERS.SPM, made of zeros.
bool KnownUser(const char *name, uint16_t &user) {
  int16_t found = TBSearchIndices(name);
  user = static_cast<uint16_t>(found);
  return found != -1 && user >= 1 && user <= TBUsers_Dat.Length();
}

void AdjustWaiting(uint16_t user, int16_t conference, int32_t delta) {
  int32_t record = UsersSpmRecord(user, conference, TBNumberOfMessageAreas);
  TBLeaveLocked = 1;
  TBUsers_Spm.Read(record);
  TBUsers_Spm.Data.WaitingMessages = Bounded(TBUsers_Spm.Data.WaitingMessages + delta);
  ApplyWriteRule(TBUsers_Spm.Data);
  TBUsers_Spm.Write(record);
}

}  // namespace

// The counters are raised one after another (docs/kill-states.md).
void TBUpdateFromAndTo(const char *from, const char *to, int16_t conference) {
  uint16_t user;
  if (KnownUser(from, user)) {
    TBLeaveLocked = 1;
    TBUsers_Dat.Read(user);
    TBUsers_Dat.Data.MessagesPosted = static_cast<int32_t>(static_cast<uint32_t>(TBUsers_Dat.Data.MessagesPosted) + 1);
    ApplyWriteRule(TBUsers_Dat.Data);
    TBUsers_Dat.Write(user);
  }
  if (KnownUser(to, user)) AdjustWaiting(user, conference, 1);
}

void TBAdjustWaitingMessages(const char *name, int16_t conference, int16_t delta) {
  uint16_t user;
  if (KnownUser(name, user)) AdjustWaiting(user, conference, delta);
}

void TBAdjustAllWaitingMessages(int16_t conference, int16_t delta) {
  int32_t users = TBUsers_Dat.Length();
  for (int32_t user = 1; user <= users; ++user) AdjustWaiting(static_cast<uint16_t>(user), conference, delta);
}
