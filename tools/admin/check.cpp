// The checks of fernwick-admin check (see check.h). A first reading takes no lock longer
// than a transfer, so the check does not hold up the BBS; what it finds is read again
// holding what the door holds while it changes those files (all of USERS.DAT, both
// indexes' change locks, each conference's record), and only a problem found both times
// is told: a rename or a post going on beside the check is no problem. A message file
// that is missing is read as empty and not created.
#include "tools/admin/check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_set>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "platform/clock.h"

namespace {

std::string Slot(int which, int32_t slot) {
  return std::string("MWORK/") + IndexFileName(which) + " slot " + std::to_string(slot) + ": ";
}
std::string UserRecord(int32_t user) { return "MWORK/USERS.DAT record " + std::to_string(user) + ": "; }

void CheckSlots(int which, const UserNames &users, const IndexTable &table, const ProblemSink &problem) {
  FoldedNames first_slot;  // views into the table's slots
  bool any_empty = false;
  for (int32_t s = 1; s <= kIndexSlots; ++s) {
    const USERSINDEX &e = table.slots[s];
    if (IndexTable::Empty(e)) {
      any_empty = true;
      if (e.UserNumber != 0)
        problem(Slot(which, s) + "an empty name with user number " + std::to_string(e.UserNumber) +
                ", expected an empty slot");
      continue;
    }
    std::string_view view = IndexKeyView(e.Name);
    std::string key(view);
    int32_t number = e.UserNumber;
    if (number < 1 || number > users.count) {
      problem(Slot(which, s) + Quoted(key) + " points to user " + std::to_string(number) + ", past the " +
              std::to_string(users.count) + " users of USERS.DAT");
    } else if (!SameFolded(users.Of(which, number), view)) {
      problem(Slot(which, s) + Quoted(key) + " points to user " + std::to_string(number) + ", whose " +
              IndexFieldName(which) + " is " + Quoted(users.Of(which, number)));
    }
    int32_t home = IndexHomeSlot(key.c_str());
    if (int32_t gap = table.EmptyBefore(home, s); gap != 0) {
      problem(Slot(which, s) + Quoted(key) + " cannot be reached from its home slot " + std::to_string(home) +
              " (slot " + std::to_string(gap) + " is empty)");
    }
    auto [it, fresh] = first_slot.emplace(view, s);
    if (!fresh) problem(Slot(which, s) + Quoted(key) + " is a duplicate of slot " + std::to_string(it->second));
  }
  if (!any_empty) problem(std::string("MWORK/") + IndexFileName(which) + ": no empty slot, expected at least one");
}

void CheckUsersFound(int which, const UserNames &users, const IndexTable &table, const ProblemSink &problem) {
  FoldedNames first_user;  // views into the users' names
  for (int32_t u = 1; u <= users.count; ++u) {
    const std::string &key = users.Of(which, u);
    // A user marked for deletion may have left the index, and may share a name with a
    // user who came after.
    if (key.empty() || users.deleted[u]) continue;
    auto [it, fresh] = first_user.emplace(key, u);
    if (!fresh) {
      problem(UserRecord(u) + IndexFieldName(which) + " " + Quoted(key) + " is a duplicate of user " +
              std::to_string(it->second) + "'s");
      continue;
    }
    int32_t found = table.Find(key);
    if (found == 0) {
      problem(UserRecord(u) + IndexFieldName(which) + " " + Quoted(key) + " is not found in " + IndexFileName(which));
    } else if ((table.slots[found].UserNumber & 0xFFFF) != u) {
      problem(UserRecord(u) + IndexFieldName(which) + " " + Quoted(key) + " is found in " + IndexFileName(which) +
              " slot " + std::to_string(found) + " as user " + std::to_string(table.slots[found].UserNumber));
    }
  }
}

void CheckMatrix(const char *file, FSFILE *stream, int64_t users, int64_t columns, int64_t record,
                 const char *column_name, const ProblemSink &problem) {
  // A stream that is not open counts as 0 bytes, which is a problem unless the expected size is 0
  // too. The product is taken in 64 bits: 3 users x 4 columns x 8 bytes expects exactly 96, and a
  // longer file is reported as well as a shorter one.
  int64_t size = stream ? TBFileLength(stream) : 0, expected = users * columns * record;
  if (size != expected) {
    problem(std::string("MWORK/") + file + ": " + std::to_string(size) + " bytes, expected " +
            std::to_string(expected) + " (" + std::to_string(users) + " users x " + std::to_string(columns) + " " +
            column_name + " x " + std::to_string(record) + ")");
  }
}

// A file of fixed records ends at a record's end; a torn write or bytes appended to it
// leave a part that no reader takes as a record.
void CheckWholeRecords(const std::string &file, FSFILE *stream, int64_t record, const ProblemSink &problem) {
  int64_t size = stream ? TBFileLength(stream) : 0;
  if (size % record != 0) {
    problem("MWORK/" + file + ": " + std::to_string(size) + " bytes, not a whole number of " + std::to_string(record) +
            "-byte records (" + std::to_string(size / record) + " and " + std::to_string(size % record) + " bytes)");
  }
}

// The number is padded to four digits, so conference 7 with "HDR" gives M0007.HDR.
std::string MessageFile(int16_t c, const char *extension) {
  char name[16];
  std::snprintf(name, sizeof name, "M%04d.%s", c, extension);
  return name;
}

bool DataFileExists(const std::string &relative) {
  char path[kDosPathSize], dos[kDosPathSize];
  std::snprintf(dos, sizeof dos, "MWORK\\%s", relative.c_str());
  return TBFileExist(TBMakePathName(path, TBNode1sMainDirectory, dos)) != 0;
}

// The headers of conference c in order, each header's text within the text file and
// ending in NUL, the conference's high number not below them; the number of headers.
int32_t CheckHeaders(int16_t c, int32_t high, const ProblemSink &problem) {
  std::string hdr = MessageFile(c, "HDR"), txt = MessageFile(c, "TXT");
  if (!DataFileExists(hdr)) return 0;
  FSFILE *texts = nullptr;
  int64_t text_size = 0;
  if (DataFileExists(txt)) {
    texts = TBOpenMnnnnTxt(c, "TXT");
    text_size = texts ? TBFileLength(texts) : 0;
  }
  TBMnnnn_Hdr.Open(c);
  CheckWholeRecords(hdr, TBMnnnn_Hdr.Stream, sizeof(MHDRDATA), problem);
  int32_t count = TBMnnnn_Hdr.Length();
  std::map<int32_t, int32_t> record_of;
  int32_t previous = 0, highest = 0;
  for (int32_t i = 1; i <= count; ++i) {
    TBMnnnn_Hdr.Read(i);
    const MHDRDATA &h = TBMnnnn_Hdr.Data;
    std::string at = "MWORK/" + hdr + " record " + std::to_string(i) + ": message " + std::to_string(h.MessageNumber);
    auto [it, fresh] = record_of.emplace(h.MessageNumber, i);
    if (!fresh) problem(at + " is a duplicate of record " + std::to_string(it->second));
    else if (i > 1 && h.MessageNumber <= previous)
      problem(at + " does not follow message " + std::to_string(previous) + " of record " + std::to_string(i - 1));
    previous = h.MessageNumber;
    if (h.MessageNumber > highest) highest = h.MessageNumber;
    int64_t offset = h.TextOffset, length = h.TextLength;
    if (offset < 0 || length < 1 || offset + length > text_size) {
      problem(at + ": its text (offset " + std::to_string(offset) + ", " + std::to_string(length) +
              " bytes) lies outside " + txt + " (" + std::to_string(text_size) + " bytes)");
    } else {
      char last = 1;
      fsseek(texts, static_cast<int32_t>(offset + length - 1), SEEK_SET);
      if (fsread(&last, 1, 1, texts) != 1 || last != '\0') problem(at + ": its text does not end in NUL");
    }
  }
  TBMnnnn_Hdr.Close();
  if (texts) fsclose(texts);
  if (high < highest) {
    problem("MWORK/MCONF.DAT record " + std::to_string(c) + ": HighMessageNumber " + std::to_string(high) +
            " is below the highest message of " + hdr + ", " + std::to_string(highest));
  }
  return count;
}

// Conference c's headers; locked, with the conference's record held as a poster holds it
// from its text to its header.
int32_t CheckConference(int16_t c, bool locked, const ProblemSink &problem) {
  TBMconf_Dat.Open();
  bool held = locked && HoldRange(TBMconf_Dat.Stream, int64_t{c - 1} * int64_t{sizeof(MCONFDATA)}, sizeof(MCONFDATA));
  TBMconf_Dat.Read(c);
  int32_t count = CheckHeaders(c, TBMconf_Dat.Data.HighMessageNumber, problem);
  if (held && TBMconf_Dat.IsOpen) ReleaseRange(TBMconf_Dat.Stream);
  TBMconf_Dat.Close();
  return count;
}

struct Totals {
  int32_t users = 0;
  int16_t conferences = 0;
  int64_t messages = 0;
};

// Every check once, each problem given to problem.
Totals CheckAll(bool locked, const ProblemSink &problem) {
  Totals totals;
  CheckWholeRecords("USERS.DAT", TBUsers_Dat.Stream, sizeof(USERSDATA), problem);
  UserNames users = ReadUserNames();
  totals.users = users.count;
  for (int which = 0; which < 2; ++which) {
    CheckWholeRecords(IndexFileName(which), IndexObject(which).Stream, sizeof(USERSINDEX), problem);
    CheckIndex(which, users, ReadIndexTable(IndexObject(which)), problem);
  }

  int16_t conferences = totals.conferences = TBNumberOfMessageAreas, areas = TBNumberOfFileAreas;
  CheckMatrix("USERS.SPM", TBUsers_Spm.Stream, users.count, conferences, sizeof(USERSSUPMESSAGES), "conferences",
              problem);
  CheckMatrix("USERS.SPF", TBUsers_Spf.Stream, users.count, areas, sizeof(USERSSUPFILES), "file areas", problem);

  std::vector<int32_t> headers(static_cast<size_t>(conferences) + 1);
  for (int16_t c = 1; c <= conferences; ++c) totals.messages += headers[c] = CheckConference(c, locked, problem);
  ReadSysDat1();
  int16_t total = TBSysDat1_Dat.Data.TotalMessages;
  if (total != static_cast<int16_t>(totals.messages)) {
    problem("SYSDAT1.DAT record 1: TotalMessages " + std::to_string(total) + ", expected " +
            std::to_string(totals.messages) + " (the headers of all conferences)");
  }
  // A user never has more messages waiting in a conference than it holds. (Which of
  // them are the user's cannot be told: a renamed user's old messages keep the old name.)
  // Streamed: user by user, conference by conference is the matrix's own order.
  int32_t spm_records = std::min<int32_t>(TBUsers_Spm.Length(), users.count * conferences);
  RecordChunks<USERSSUPMESSAGES> spm(TBUsers_Spm);
  for (int32_t u = 1; u <= users.count; ++u) {
    for (int16_t c = 1; c <= conferences; ++c) {
      int32_t r = UsersSpmRecord(static_cast<uint16_t>(u), c, conferences);
      if (r > spm_records) continue;  // told as the matrix's size
      if (!spm.Read(r)) TBUsers_Spm.Data = USERSSUPMESSAGES{};
      int32_t waiting = TBUsers_Spm.Data.WaitingMessages;
      if (waiting < 0 || waiting > headers[c]) {
        problem("MWORK/USERS.SPM record " + std::to_string(r) + " (user " + std::to_string(u) + ", conference " +
                std::to_string(c) + "): WaitingMessages " + std::to_string(waiting) + ", expected 0 to " +
                std::to_string(headers[c]) + " (the messages of " + MessageFile(c, "HDR") + ")");
      }
    }
  }
  return totals;
}

// Holds what a save of the door holds, all of USERS.DAT first and then both indexes'
// change locks, as repair-index does; false, nothing held, when one stays taken.
bool HoldUsersAndIndexes() {
  int32_t count = TBUsers_Dat.Length();
  bool users = count > 0 && IsShare;
  if (users && !HoldRange(TBUsers_Dat.Stream, 0, int64_t{count} * int64_t{sizeof(USERSDATA)})) return false;
  if (LockIndexForChange(TBUsers_Idx)) {
    if (LockIndexForChange(TBAlias_Idx)) return true;
    UnlockIndexAfterChange(TBUsers_Idx);
  }
  if (users) ReleaseRange(TBUsers_Dat.Stream);
  return false;
}

void ReleaseUsersAndIndexes() {
  UnlockIndexAfterChange(TBAlias_Idx);
  UnlockIndexAfterChange(TBUsers_Idx);
  if (TBUsers_Dat.IsOpen) ReleaseRange(TBUsers_Dat.Stream);
}

}  // namespace

void CheckIndex(int which, const UserNames &users, const IndexTable &table, const ProblemSink &problem) {
  CheckSlots(which, users, table, problem);
  CheckUsersFound(which, users, table, problem);
}

int64_t CheckDataSet() {
  std::vector<std::string> found, told;
  Totals totals = CheckAll(false, [&](const std::string &line) { found.push_back(line); });
  if (!found.empty()) {
    // A moment for a change under way to be finished, then the same again under locks.
    constexpr int32_t kSettleMs = 100;
    Clock().DelayMs(kSettleMs);
    if (HoldUsersAndIndexes()) {
      std::unordered_set<std::string> first(found.begin(), found.end());
      totals = CheckAll(true, [&](const std::string &line) {
        if (first.count(line) != 0) told.push_back(line);
      });
      ReleaseUsersAndIndexes();
    } else {
      std::fprintf(stderr,
                   "fernwick-admin check: USERS.DAT or an index stays locked by another program; the "
                   "problems below were read without its locks\n");
      told = found;
    }
  }
  for (const std::string &line : told) std::printf("%s\n", line.c_str());
  int64_t problems = static_cast<int64_t>(told.size());
  std::printf("check: %d users, %d conferences, %lld messages: %lld problem%s\n", totals.users, totals.conferences,
              static_cast<long long>(totals.messages), static_cast<long long>(problems), problems == 1 ? "" : "s");
  return problems;
}
