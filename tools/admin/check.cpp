// The checks of fernwick-admin check (see check.h). Everything is read through the data
// layer under its locks, so the check can run beside the BBS; a message file that is
// missing is read as empty and not created.
#include "tools/admin/check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"

namespace {

std::string Slot(int which, int32_t slot) {
  return std::string("MWORK/") + IndexFileName(which) + " slot " + std::to_string(slot) + ": ";
}
std::string UserRecord(int32_t user) { return "MWORK/USERS.DAT record " + std::to_string(user) + ": "; }

// Works from the index towards the users, while CheckUsersFound works the other way. Both are
// needed: an entry can point to a wrong user, and a user can be missing from an index whose
// entries are all right.
void CheckSlots(int which, const UserNames &users, const IndexTable &table, const ProblemSink &problem) {
  std::unordered_map<std::string, int32_t> first_slot;
  bool any_empty = false;
  for (int32_t s = 1; s <= kIndexSlots; ++s) {
    const USERSINDEX &e = table.slots[s];
    if (IndexTable::Empty(e)) {
      any_empty = true;
      // An unused slot must be clean in both fields, so a user number left behind under an empty
      // name is reported.
      if (e.UserNumber != 0)
        problem(Slot(which, s) + "an empty name with user number " + std::to_string(e.UserNumber) +
                ", expected an empty slot");
      continue;
    }
    std::string key = IndexKey(e.Name);
    int32_t number = e.UserNumber;
    // The range test comes first, so users.Of is asked only for numbers from 1 to users.count. The
    // reachability and duplicate tests below still run for an entry that fails here, so one slot
    // can give several lines.
    if (number < 1 || number > users.count) {
      problem(Slot(which, s) + Quoted(key) + " points to user " + std::to_string(number) + ", past the " +
              std::to_string(users.count) + " users of USERS.DAT");
    } else if (FoldedKey(users.Of(which, number)) != FoldedKey(key)) {
      problem(Slot(which, s) + Quoted(key) + " points to user " + std::to_string(number) + ", whose " +
              IndexFieldName(which) + " is " + Quoted(users.Of(which, number)));
    }
    int32_t home = IndexHomeSlot(key.c_str());
    // An entry counts as reachable only if no empty slot lies between its home slot and its own.
    // With home slot 10 and the entry in slot 13, an empty slot 12 makes gap 12 and the entry is
    // reported.
    if (int32_t gap = table.EmptyBefore(home, s); gap != 0) {
      problem(Slot(which, s) + Quoted(key) + " cannot be reached from its home slot " + std::to_string(home) +
              " (slot " + std::to_string(gap) + " is empty)");
    }
    // emplace leaves an existing key alone, so later copies are all reported against the first
    // one: the same name in slots 5, 9 and 12 gives two lines, both naming slot 5.
    auto [it, fresh] = first_slot.emplace(FoldedKey(key), s);
    if (!fresh) problem(Slot(which, s) + Quoted(key) + " is a duplicate of slot " + std::to_string(it->second));
  }
  if (!any_empty) problem(std::string("MWORK/") + IndexFileName(which) + ": no empty slot, expected at least one");
}

void CheckUsersFound(int which, const UserNames &users, const IndexTable &table, const ProblemSink &problem) {
  std::unordered_map<std::string, int32_t> first_user;
  for (int32_t u = 1; u <= users.count; ++u) {
    const std::string &key = users.Of(which, u);
    // A user marked for deletion may have left the index, and may share a name with a
    // user who came after.
    if (key.empty() || users.deleted[u]) continue;
    // Only the first live user of a name is looked up in the index. The index is searched by name
    // alone, so looking up the later ones as well would report the same clash a second time.
    auto [it, fresh] = first_user.emplace(FoldedKey(key), u);
    if (!fresh) {
      problem(UserRecord(u) + IndexFieldName(which) + " " + Quoted(key) + " is a duplicate of user " +
              std::to_string(it->second) + "'s");
      continue;
    }
    // Find gives 0 when the name is absent, which works because slots count from 1. The number
    // found is masked to 16 bits before it is compared, so a field holding -25536 stands for user
    // 40000.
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

// What CheckConference hands back to CheckDataSet: the headers are summed against TotalMessages,
// and the addressed counts limit each user's waiting messages.
struct Conference {
  int64_t headers = 0;
  // Messages addressed to each user, by user number.
  std::map<int32_t, int32_t> addressed;
};

// The number is padded to four digits, so conference 7 with "HDR" gives M0007.HDR.
std::string MessageFile(int16_t c, const char *extension) {
  char name[16];
  std::snprintf(name, sizeof name, "M%04d.%s", c, extension);
  return name;
}

bool DataFileExists(const std::string &relative) {
  char path[81], dos[81];
  std::snprintf(dos, sizeof dos, "MWORK\\%s", relative.c_str());
  return TBFileExist(TBMakePathName(path, TBNode1sMainDirectory, dos)) != 0;
}

// The headers of conference c in order, each header's text within the text file and
// ending in NUL; the number of messages addressed to each user.
Conference CheckConference(int16_t c, const IndexTable &names, const IndexTable &aliases, const ProblemSink &problem) {
  Conference result;
  std::string hdr = MessageFile(c, "HDR"), txt = MessageFile(c, "TXT");
  TBMconf_Dat.Open();
  TBMconf_Dat.Read(c);
  TBMconf_Dat.Close();
  int32_t high = TBMconf_Dat.Data.HighMessageNumber;
  // Without a header file the conference counts as having no messages, so any waiting count above
  // 0 that a user has in it is reported later by CheckDataSet.
  if (!DataFileExists(hdr)) return result;
  // With no text file, texts stays null and text_size 0. Every header then fails the range test
  // below, so the seek and read are never reached with a null stream.
  FSFILE *texts = nullptr;
  int64_t text_size = 0;
  if (DataFileExists(txt)) {
    texts = TBOpenMnnnnTxt(c, "TXT");
    text_size = texts ? TBFileLength(texts) : 0;
  }
  TBMnnnn_Hdr.Open(c);
  int32_t count = TBMnnnn_Hdr.Length();
  std::map<int32_t, int32_t> record_of;
  int32_t previous = 0, highest = 0;
  for (int32_t i = 1; i <= count; ++i) {
    TBMnnnn_Hdr.Read(i);
    const MHDRDATA &h = TBMnnnn_Hdr.Data;
    std::string at = "MWORK/" + hdr + " record " + std::to_string(i) + ": message " + std::to_string(h.MessageNumber);
    // A repeated number is reported only as a duplicate, not as out of order too. Order is judged
    // against the record just before, not the highest so far: 5, 9, 6, 7 reports only the 6.
    auto [it, fresh] = record_of.emplace(h.MessageNumber, i);
    if (!fresh) problem(at + " is a duplicate of record " + std::to_string(it->second));
    else if (i > 1 && h.MessageNumber <= previous)
      problem(at + " does not follow message " + std::to_string(previous) + " of record " + std::to_string(i - 1));
    previous = h.MessageNumber;
    if (h.MessageNumber > highest) highest = h.MessageNumber;
    // Widened to 64 bits so that the sum of two damaged values cannot overflow. In a text file of
    // 100 bytes, offset 90 with length 10 just fits, and length 11 is reported.
    int64_t offset = h.TextOffset, length = h.TextLength;
    if (offset < 0 || length < 1 || offset + length > text_size) {
      problem(at + ": its text (offset " + std::to_string(offset) + ", " + std::to_string(length) +
              " bytes) lies outside " + txt + " (" + std::to_string(text_size) + " bytes)");
    } else {
      char last = 1;
      fsseek(texts, static_cast<int32_t>(offset + length - 1), SEEK_SET);
      if (fsread(&last, 1, 1, texts) != 1 || last != '\0') problem(at + ": its text does not end in NUL");
    }
    // The addressee is looked up among the names first and among the aliases only if that fails.
    // Slot numbers mean something only within their own table, so "in" keeps track of which one
    // matched. A message to a name in neither index is counted for nobody.
    std::string to = IndexKey(h.To);
    int32_t slot = names.Find(to);
    const IndexTable *in = &names;
    if (slot == 0) slot = (in = &aliases)->Find(to);
    if (slot != 0) ++result.addressed[in->slots[slot].UserNumber & 0xFFFF];
  }
  TBMnnnn_Hdr.Close();
  if (texts) fsclose(texts);
  result.headers = count;
  // Only a mark that is too low is a problem; one above the highest message present is accepted.
  if (high < highest) {
    problem("MWORK/MCONF.DAT record " + std::to_string(c) + ": HighMessageNumber " + std::to_string(high) +
            " is below the highest message of " + hdr + ", " + std::to_string(highest));
  }
  return result;
}

}  // namespace

void CheckIndex(int which, const UserNames &users, const IndexTable &table, const ProblemSink &problem) {
  CheckSlots(which, users, table, problem);
  CheckUsersFound(which, users, table, problem);
}

int64_t CheckDataSet() {
  int64_t problems = 0;
  // Printing and counting happen in one place, so the summary and the returned number agree with
  // the lines printed.
  ProblemSink problem = [&](const std::string &line) {
    ++problems;
    std::printf("%s\n", line.c_str());
  };
  UserNames users = ReadUserNames();
  IndexTable names = ReadIndexTable(TBUsers_Idx), aliases = ReadIndexTable(TBAlias_Idx);
  CheckIndex(0, users, names, problem);
  CheckIndex(1, users, aliases, problem);

  int16_t conferences = TBNumberOfMessageAreas, areas = TBNumberOfFileAreas;
  CheckMatrix("USERS.SPM", TBUsers_Spm.Stream, users.count, conferences, sizeof(USERSSUPMESSAGES), "conferences",
              problem);
  CheckMatrix("USERS.SPF", TBUsers_Spf.Stream, users.count, areas, sizeof(USERSSUPFILES), "file areas", problem);

  int64_t messages = 0;
  // One element more than there are conferences, so that base is indexed by conference number;
  // element 0 stays unused.
  std::vector<Conference> base(static_cast<size_t>(conferences) + 1);
  for (int16_t c = 1; c <= conferences; ++c) {
    base[c] = CheckConference(c, names, aliases, problem);
    messages += base[c].headers;
  }
  ReadSysDat1();
  // The stored total has 16 bits, so the real sum is cut down the same way before comparing: 70000
  // headers match a stored 4464. The message shows the full sum.
  int16_t total = TBSysDat1_Dat.Data.TotalMessages;
  if (total != static_cast<int16_t>(messages)) {
    problem("SYSDAT1.DAT record 1: TotalMessages " + std::to_string(total) + ", expected " + std::to_string(messages) +
            " (the headers of all conferences)");
  }
  // A count of waiting messages never exceeds the messages addressed to the user: the
  // BBS lowers it as they are read.
  int32_t spm_records = std::min<int32_t>(TBUsers_Spm.Length(), users.count * conferences);
  // Record r is kept at spm[r], hence the extra element and the read starting at data() + 1. The
  // max keeps a negative record count from becoming a huge size.
  std::vector<USERSSUPMESSAGES> spm(static_cast<size_t>(std::max(spm_records, 0)) + 1);
  ReadRecords(TBUsers_Spm, 1, spm_records, spm.data() + 1);
  for (int32_t u = 1; u <= users.count; ++u) {
    for (int16_t c = 1; c <= conferences; ++c) {
      int32_t r = UsersSpmRecord(static_cast<uint16_t>(u), c, conferences);
      if (r > spm_records) continue;  // told as the matrix's size
      int32_t waiting = spm[r].WaitingMessages;
      // A user without an entry had no messages addressed to them, so the limit is 0. With 3
      // messages addressed, a waiting count of 0 to 3 passes and 4 is reported.
      auto it = base[c].addressed.find(u);
      int32_t addressed = it == base[c].addressed.end() ? 0 : it->second;
      if (waiting < 0 || waiting > addressed) {
        problem("MWORK/USERS.SPM record " + std::to_string(r) + " (user " + std::to_string(u) + ", conference " +
                std::to_string(c) + "): WaitingMessages " + std::to_string(waiting) + ", expected 0 to " +
                std::to_string(addressed) + " (the messages of " + MessageFile(c, "HDR") + " to the user)");
      }
    }
  }
  std::printf("check: %d users, %d conferences, %lld messages: %lld problem%s\n", users.count, conferences,
              static_cast<long long>(messages), static_cast<long long>(problems), problems == 1 ? "" : "s");
  return problems;
}
