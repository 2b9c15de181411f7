// The per-user message counters kept in step with the message base: messages posted
// (USERS.DAT) and messages waiting in a conference (USERS.SPM), each a read, change and
// write of one record, found through the name indexes.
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

void AdjustWaiting(uint16_t user, int16_t conference, int32_t delta) {
  int32_t record = TBUsersSpmRecord(user, conference, TBNumberOfMessageAreas);
  TBUsers_Spm.Read(record);
  TBUsers_Spm.Data.WaitingMessages = Bounded(TBUsers_Spm.Data.WaitingMessages + delta);
  TBApplyWriteRule(TBUsers_Spm.Data);
  TBUsers_Spm.Write(record);
}

}  // namespace

void TBUpdateFromAndTo(const char *from, const char *to, int16_t conference) {
  int16_t sender = TBSearchIndices(from);
  uint16_t user = static_cast<uint16_t>(sender);
  // An index entry pointing past USERS.DAT would otherwise append a user made of zeros.
  if (sender != -1 && user <= TBUsers_Dat.Length()) {
    TBUsers_Dat.Read(user);
    TBUsers_Dat.Data.MessagesPosted = static_cast<int32_t>(static_cast<uint32_t>(TBUsers_Dat.Data.MessagesPosted) + 1);
    TBApplyWriteRule(TBUsers_Dat.Data);
    TBUsers_Dat.Write(user);
  }
  int16_t recipient = TBSearchIndices(to);
  if (recipient != -1) AdjustWaiting(static_cast<uint16_t>(recipient), conference, 1);
}

void TBAdjustWaitingMessages(const char *name, int16_t conference, int16_t delta) {
  int16_t user = TBSearchIndices(name);
  if (user != -1) AdjustWaiting(static_cast<uint16_t>(user), conference, delta);
}

void TBAdjustAllWaitingMessages(int16_t conference, int16_t delta) {
  int32_t users = TBUsers_Dat.Length();
  for (int32_t user = 1; user <= users; ++user) AdjustWaiting(static_cast<uint16_t>(user), conference, delta);
}
