// The data-set checker (see dataset_check.h). It reads the files whole with plain file
// reads, never through the data layer it checks, and builds the record every file must
// hold from the copy before the run and the logged operations; the slightest difference
// is a problem. The index hash and the record layouts are the data layer's.
#include "tests/support/dataset_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "bbsdata/fieldtext.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/support/load_ops.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file; only present
// tells the two apart.
std::string ReadWhole(const std::string &path, bool &present) {
  std::ifstream in(path, std::ios::binary);
  present = static_cast<bool>(in);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Only whole records are returned: 2.5 records' worth of bytes gives two. The bytes are copied out
// because a string's buffer need not be aligned for T.
template <typename T>
std::vector<T> Records(const std::string &bytes) {
  std::vector<T> records(bytes.size() / sizeof(T));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(T));
  return records;
}

// memset clears the padding between the fields as well as the fields; Same compares records with
// memcmp, so every byte of an expected record has to be known.
template <typename T>
T Zero() {
  T record;
  std::memset(&record, 0, sizeof record);
  return record;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Names compared as the indexes compare them: a-z and A-Z alike, within the field.
bool SameName(const char *a, const char *b, size_t width) {
  // A terminator in the same place in both ends the comparison, so what lies after it does not
  // count. Two names that fill the whole width without one are equal if all their characters are.
  for (size_t i = 0; i < width; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

// A text that fills its field has no terminator, so the length is bounded by the field's width.
std::string Field(const char *text, size_t width) { return std::string(text, strnlen(text, width)); }

// Gives a name the form expected in a message header. The two data layer calls work on a writable,
// terminated copy, and the result is read from that buffer rather than from what they return.
std::string InitialCaps(std::string name) {
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  TBInitialCaps(TBStripSpaces(buffer.data()));
  return buffer.data();
}

// Holds what the checks share, so their order matters: ReadLogs fills entries, conferences must be
// set before CountPosts, and CountPosts must run before the user, USERS.SPM, SYSDAT1.DAT and
// message checks that use its tallies. CheckUsers loads the two user lists that the message and
// index checks read. Each check adds to the counts and carries on after a problem, so one run
// reports as much as it can.
struct Checker {
  Checker(const std::string &directory, const std::string &before_dir, DataSetCounts &counts)
      : dir(directory), before(before_dir), c(counts) {}
  std::string dir, before;
  // Belongs to the caller and must outlive the checker.
  DataSetCounts &c;
  std::vector<LoadEntry> entries;
  // Needed to work out USERS.SPM record numbers and to name the message files whose locks are
  // tested.
  int16_t conferences = 0;
  // Message headers are checked against the names before the run, the indexes against the names
  // after it.
  std::vector<USERSDATA> usersBefore, usersAfter;
  std::map<int32_t, int32_t> postsFrom;               // user -> posts sent
  std::map<int32_t, int32_t> postsTo;                 // USERS.SPM record -> posts received
  std::map<int16_t, std::vector<LoadEntry>> postsIn;  // conference -> posts
  std::map<int16_t, std::vector<LoadEntry>> doorPostsIn;

  // The format attribute counts the hidden this as argument 1, hence 2 and 3. A message longer
  // than 511 characters is cut.
  void Problem(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    c.problems.push_back(line);
  }

  // For files that must exist: one that cannot be read becomes a problem and counts as empty, and
  // the check goes on.
  std::string Load(const std::string &root, const std::string &name) {
    bool present;
    std::string bytes = ReadWhole(root + "/" + name, present);
    if (!present) Problem("%s/%s cannot be read", root.c_str(), name.c_str());
    return bytes;
  }

  // The first differing byte of a record, as a problem.
  template <typename T>
  bool Same(const char *what, int64_t number, const T &expected, const T &found) {
    // Every byte counts, padding and the bytes after a text's terminator included, so an expected
    // record must be built exactly as the writer leaves it.
    if (std::memcmp(&expected, &found, sizeof(T)) == 0) return true;
    const auto *e = reinterpret_cast<const uint8_t *>(&expected);
    const auto *f = reinterpret_cast<const uint8_t *>(&found);
    // The search below needs no bound, since memcmp has already found a difference.
    size_t at = 0;
    while (e[at] == f[at]) ++at;
    Problem("%s record %lld: byte %zu is 0x%02X, expected 0x%02X", what, static_cast<long long>(number), at, f[at],
            e[at]);
    return false;
  }

  // Entries are kept in the order of the logs and of the lines within each. The door's changes are
  // replayed in that order; the nodes' writes are sorted later by their counters.
  void ReadLogs(const std::vector<std::string> &logs) {
    for (const std::string &path : logs) {
      std::vector<LoadEntry> log;
      std::string error;
      if (!LoadReadLog(path, log, error)) {
        Problem("%s", error.c_str());
        continue;
      }
      // The End entry is the last thing a node logs, so a log without it may lack operations that
      // did reach the data, and the expected records would then be wrong.
      if (log.empty() || log.back().op != LoadOp::End)
        Problem("%s does not end with its summary: the node did not finish", path.c_str());
      for (const LoadEntry &e : log) {
        switch (e.op) {
          case LoadOp::User:
            ++c.userWrites;
            break;
          case LoadOp::Rename:
            // A rename is made in the same record write that raises the counter and sets the
            // stamp, so it counts as a user write too.
            ++c.userWrites;
            ++c.renames;
            break;
          case LoadOp::Spm:
            ++c.spmWrites;
            break;
          case LoadOp::SysDat:
            ++c.sysdatWrites;
            break;
          case LoadOp::Post:
            ++c.posts;
            // The value of a post is the message number it was given; 0 means that none was given,
            // and CountPosts then leaves the post out of the expected totals.
            if (e.value == 0) {
              ++c.postsRefused;
              Problem("node %d: post %u to conference %d was refused", e.node, e.seq, e.record);
            }
            break;
          case LoadOp::Bytes:
          case LoadOp::Add:
          case LoadOp::Text:
            ++c.doorChanges;
            break;
          case LoadOp::DoorPost:
            ++c.doorPosts;
            break;
          case LoadOp::End:
            break;
        }
        entries.push_back(e);
      }
    }
  }

  // Works out what the posts should have done to other files: one more message posted for the
  // sender, one more waiting for the recipient in that conference.
  void CountPosts() {
    for (const LoadEntry &e : entries) {
      if (!(e.op == LoadOp::Post && e.value != 0) && e.op != LoadOp::DoorPost) continue;
      int16_t conference = static_cast<int16_t>(e.record);
      (e.op == LoadOp::Post ? postsIn : doorPostsIn)[conference].push_back(e);
      ++postsFrom[e.from];
      // A recipient of 0 is a message to All, which raises nobody's waiting count.
      if (e.to != 0) ++postsTo[UsersSpmRecord(static_cast<uint16_t>(e.to), conference, conferences)];
    }
  }

  // The logged writes of one record, in the order they happened: each locked
  // read-change-write raised the counter by one, so the values written are the order.
  // A value missing or written twice is an update lost.
  bool Order(const char *what, int64_t number, std::vector<LoadEntry> &writes, int64_t start, bool consecutive) {
    // Sorts by distance from the starting value, as unsigned 32-bit numbers, so that a counter
    // that wraps past its maximum still sorts correctly: from 2147483647 to -2147483648 is a step
    // of 1. The list is sorted in place, and callers rely on its last entry being the last write.
    std::sort(writes.begin(), writes.end(), [&](const LoadEntry &a, const LoadEntry &b) {
      return static_cast<uint32_t>(a.value - start) < static_cast<uint32_t>(b.value - start);
    });
    for (size_t i = 0; i < writes.size(); ++i) {
      uint32_t step = static_cast<uint32_t>(writes[i].value - start);
      // With a start of 5, the values 7, 6 and 8 sort to steps 1, 2 and 3 and pass; 6 and 8 alone
      // give 1 and 3 and fail. When something else also raises the counter, gaps are allowed, so 6
      // and 8 pass, but a step of 0 or a repeated value still fails.
      bool bad = consecutive ? step != i + 1
                             : (step == 0 || (i > 0 && step == static_cast<uint32_t>(writes[i - 1].value - start)));
      if (bad) {
        // Counted once for a record, at the first bad step, however many writes went missing.
        ++c.lostUpdates;
        Problem("%s record %lld: an update was lost (the writes' counters are not one apart)", what,
                static_cast<long long>(number));
        return false;
      }
    }
    return true;
  }

  // Rebuilds each user's record from the copy: the nodes' renames, stamp and counter, then the
  // posts sent, then the door's changes. The result must match the file byte for byte.
  void CheckUsers() {
    usersBefore = Records<USERSDATA>(Load(before, "MWORK/USERS.DAT"));
    usersAfter = Records<USERSDATA>(Load(dir, "MWORK/USERS.DAT"));
    if (usersAfter.size() != usersBefore.size())
      Problem("USERS.DAT holds %zu users, %zu before", usersAfter.size(), usersBefore.size());
    std::map<int32_t, std::vector<LoadEntry>> writes, door;
    for (const LoadEntry &e : entries) {
      if (e.op == LoadOp::User || e.op == LoadOp::Rename) writes[e.record].push_back(e);
      if (e.op == LoadOp::Bytes || e.op == LoadOp::Add || e.op == LoadOp::Text) door[e.record].push_back(e);
    }
    for (const auto &[u, list] : writes)
      if (u < 1 || u > static_cast<int32_t>(usersBefore.size())) Problem("a node wrote user %d, who does not exist", u);
    // Records that only one of the two files holds have nothing to be compared with; the
    // difference in size is already a problem.
    size_t n = std::min(usersAfter.size(), usersBefore.size());
    for (size_t i = 0; i < n; ++i) {
      int32_t u = static_cast<int32_t>(i + 1);
      // Starting from the old record means that any field no operation touched must be unchanged.
      USERSDATA expected = usersBefore[i];
      std::vector<LoadEntry> &list = writes[u];
      // An amount the door's save added to the nodes' counter sits between their values.
      bool counted = false;
      for (const LoadEntry &e : door[u])
        counted = counted || (e.op == LoadOp::Add && e.which == offsetof(USERSDATA, UploadedFiles));
      bool ordered = Order("USERS.DAT", u, list, expected.UploadedFiles, !counted);
      // Replayed in the order found by Order, so that of several renames of one field the last one
      // stands.
      for (const LoadEntry &e : list) {
        if (e.op == LoadOp::Rename) SetField(e.which == 0 ? expected.Name : expected.Alias, e.name.c_str());
      }
      if (!list.empty()) {
        // Each write replaces the stamp, so only the last writer's should be left in the record.
        LoadStampUser(expected, {static_cast<uint8_t>(list.back().node), list.back().seq});
        // One for each logged write: 10 before and three writes give 13. An amount the door added
        // comes on top in ApplyDoor, so adding 2 there gives 15. The sum is unsigned because
        // signed overflow is undefined.
        expected.UploadedFiles = static_cast<int32_t>(static_cast<uint32_t>(expected.UploadedFiles) + list.size());
      }
      expected.MessagesPosted = static_cast<int32_t>(static_cast<uint32_t>(expected.MessagesPosted) + postsFrom[u]);
      const USERSDATA &found = usersAfter[i];
      // Must come after the nodes' changes, because an Add builds on the counter as they left it.
      ApplyDoor(door[u], expected, found);
      bool whole;
      LoadStamp stamp = LoadReadUserStamp(found, whole);
      // Nodes are numbered from 1, so 0 means that no node has stamped this record.
      if (stamp.node != 0) ++c.stampsChecked;
      if (!whole) {
        ++c.tornRecords;
        Problem("USERS.DAT record %d is torn: its not-used bytes come from more than one write", u);
      }
      // If an update was lost, the last writer and the final counter are not known, and a
      // comparison would only report the same fault again.
      if (ordered) Same("USERS.DAT", u, expected, found);
      ++c.userRecords;
    }
  }

  // The door's changes, in the order it made them, over what the nodes did. A field it
  // renamed is checked up to its terminator; what lies after it is the door's own.
  void ApplyDoor(const std::vector<LoadEntry> &changes, USERSDATA &expected, const USERSDATA &found) {
    auto *bytes = reinterpret_cast<uint8_t *>(&expected);
    for (const LoadEntry &e : changes) {
      if (e.op == LoadOp::Bytes) {
        std::string value = LoadUnhex(e.name);
        // The offset and length come from a log, so they are checked before anything is copied
        // into the record.
        if (e.which < 0 || e.which + value.size() > sizeof expected) {
          Problem("the door's log names bytes outside a user record");
          continue;
        }
        std::memcpy(bytes + e.which, value.data(), value.size());
      } else if (e.op == LoadOp::Add) {
        int32_t counter;
        if (e.which < 0 || e.which + sizeof counter > sizeof expected) continue;
        // Copied out and back because the offset in the log need not be aligned for a 32-bit
        // integer.
        std::memcpy(&counter, bytes + e.which, sizeof counter);
        counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(e.value));
        std::memcpy(bytes + e.which, &counter, sizeof counter);
      } else {
        SetField(e.which == 0 ? expected.Name : expected.Alias, e.name.c_str());
      }
    }
    for (int which = 0; which < 2; ++which) {
      bool renamed = false;
      for (const LoadEntry &e : changes) renamed = renamed || (e.op == LoadOp::Text && e.which == which);
      if (!renamed) continue;
      char *field = which == 0 ? expected.Name : expected.Alias;
      const char *there = which == 0 ? found.Name : found.Alias;
      // First byte after the terminator: 8 for "Kim Lee". From there on the found bytes are copied
      // into the expected field and so compare equal. In a field filled to its width this lies
      // past the end and nothing is copied.
      size_t end = strnlen(field, sizeof expected.Name) + 1;
      if (end < sizeof expected.Name) std::memcpy(field + end, there + end, sizeof expected.Name - end);
    }
  }

  // The waiting count is raised both by the nodes' own writes and by posts to the user, and only
  // the former log the value they wrote.
  void CheckSpm() {
    auto spmBefore = Records<USERSSUPMESSAGES>(Load(before, "MWORK/USERS.SPM"));
    auto spmAfter = Records<USERSSUPMESSAGES>(Load(dir, "MWORK/USERS.SPM"));
    std::map<int32_t, std::vector<LoadEntry>> writes;
    for (const LoadEntry &e : entries)
      if (e.op == LoadOp::Spm) writes[e.record].push_back(e);
    // Goes through the longer of the two files, so that both lost and added records are seen.
    size_t n = std::max(spmAfter.size(), spmBefore.size());
    for (size_t i = 0; i < n; ++i) {
      int32_t r = static_cast<int32_t>(i + 1);
      // A record added during the run is expected to have started as all zeros.
      USERSSUPMESSAGES expected = i < spmBefore.size() ? spmBefore[i] : Zero<USERSSUPMESSAGES>();
      std::vector<LoadEntry> &list = writes[r];
      // Posts raise the same counter between the logged writes, so the values may have gaps but
      // may not repeat.
      bool ordered = Order("USERS.SPM", r, list, expected.WaitingMessages, false);
      // With 2 waiting before, three writes and four posts, 9 are expected.
      int32_t waiting = expected.WaitingMessages + static_cast<int32_t>(list.size()) + postsTo[r];
      // Held at 32767, since a larger sum would not fit the 16-bit field.
      expected.WaitingMessages = static_cast<int16_t>(std::min<int32_t>(waiting, INT16_MAX));
      if (!list.empty()) LoadStampSpm(expected, {static_cast<uint8_t>(list.back().node), list.back().seq});
      if (i >= spmAfter.size()) {
        Problem("USERS.SPM lost record %d", r);
        continue;
      }
      bool whole;
      if (LoadReadSpmStamp(spmAfter[i], whole).node != 0) ++c.stampsChecked;
      if (!whole) {
        ++c.tornRecords;
        Problem("USERS.SPM record %d is torn", r);
      }
      if (ordered) Same("USERS.SPM", r, expected, spmAfter[i]);
      ++c.spmRecords;
    }
  }

  void CheckSpf() {
    std::string a = Load(before, "MWORK/USERS.SPF"), b = Load(dir, "MWORK/USERS.SPF");
    if (a != b) Problem("USERS.SPF changed, though no operation writes it");
    c.spfBytes += b.size();
  }

  // The file is a single record that all the nodes write, which makes it the one with the most
  // contention.
  void CheckSysDat() {
    auto a = Records<SYSDAT1DATA>(Load(before, "SYSDAT1.DAT"));
    auto b = Records<SYSDAT1DATA>(Load(dir, "SYSDAT1.DAT"));
    // Without exactly one record in each file there is no pair to compare below.
    if (a.size() != 1 || b.size() != 1) {
      Problem("SYSDAT1.DAT holds %zu records, %zu before; one is right", b.size(), a.size());
      return;
    }
    SYSDAT1DATA expected = a[0];
    std::vector<LoadEntry> list;
    for (const LoadEntry &e : entries)
      if (e.op == LoadOp::SysDat) list.push_back(e);
    // Posts raise TotalMessages and not this counter, so here the values must follow one another
    // without a gap.
    bool ordered = Order("SYSDAT1.DAT", 1, list, LoadSysDatCount(expected), true);
    if (!list.empty()) {
      LoadSetSysDatCount(expected, list.back().value);
      LoadStampSysDat(expected, {static_cast<uint8_t>(list.back().node), list.back().seq});
    }
    // Refused posts were left out by CountPosts, so these are the messages that should exist, the
    // nodes' and the door's together.
    int32_t posted = 0;
    for (const auto &[conference, posts] : postsIn) posted += static_cast<int32_t>(posts.size());
    for (const auto &[conference, posts] : doorPostsIn) posted += static_cast<int32_t>(posts.size());
    expected.TotalMessages = static_cast<int16_t>(expected.TotalMessages + posted);
    bool whole;
    if (LoadReadSysDatStamp(b[0], whole).node != 0) ++c.stampsChecked;
    if (!whole) {
      ++c.tornRecords;
      Problem("SYSDAT1.DAT is torn");
    }
    if (ordered) Same("SYSDAT1.DAT", 1, expected, b[0]);
    ++c.sysdatRecords;
  }

  void CheckMessageBase() {
    auto a = Records<MCONFDATA>(Load(before, "MWORK/MCONF.DAT"));
    auto b = Records<MCONFDATA>(Load(dir, "MWORK/MCONF.DAT"));
    if (a.size() != b.size()) Problem("MCONF.DAT holds %zu conferences, %zu before", b.size(), a.size());
    for (const auto &[conference, posts] : postsIn)
      if (conference < 1 || conference > static_cast<int16_t>(a.size()))
        Problem("posts to conference %d, which does not exist", conference);
    // A conference without posts gets empty lists here, so its record, headers and texts must be
    // unchanged.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      int16_t conference = static_cast<int16_t>(i + 1);
      const std::vector<LoadEntry> &posts = postsIn[conference], &doorPosts = doorPostsIn[conference];
      MCONFDATA expected = a[i];
      // The last number given out before the run. From 100, three node posts and two door posts
      // must take the numbers 101 to 105 and leave 105 here.
      int32_t high = expected.HighMessageNumber;
      expected.HighMessageNumber = high + static_cast<int32_t>(posts.size() + doorPosts.size());
      Same("MCONF.DAT", conference, expected, b[i]);
      CheckConference(conference, high, posts, doorPosts);
      ++c.conferences;
    }
  }

  // Checks the old headers and texts for changes, then matches each new header with a logged post,
  // and last makes sure that the texts fill the text file without overlaps or unaccounted bytes.
  void CheckConference(int16_t conference, int32_t high, const std::vector<LoadEntry> &posts,
                       const std::vector<LoadEntry> &doorPosts) {
    size_t total = posts.size() + doorPosts.size();
    size_t nextDoorPost = 0;
    char hdr_name[32], txt_name[32];
    std::snprintf(hdr_name, sizeof hdr_name, "MWORK/M%04d.HDR", conference);
    std::snprintf(txt_name, sizeof txt_name, "MWORK/M%04d.TXT", conference);
    // Not looked at: a missing file counts as empty here, and the totals below show whether it
    // should have held anything.
    bool present;
    auto headersBefore = Records<MHDRDATA>(ReadWhole(before + "/" + hdr_name, present));
    std::string textsBefore = ReadWhole(before + "/" + txt_name, present);
    auto headers = Records<MHDRDATA>(ReadWhole(dir + "/" + hdr_name, present));
    std::string texts = ReadWhole(dir + "/" + txt_name, present);
    if (headers.size() != headersBefore.size() + total)
      Problem("%s holds %zu headers, expected %zu before and %zu posted", hdr_name, headers.size(),
              headersBefore.size(), total);
    for (size_t i = 0; i < std::min(headers.size(), headersBefore.size()); ++i)
      Same(hdr_name, static_cast<int64_t>(i + 1), headersBefore[i], headers[i]);
    // New texts may only be added after the old ones, so the old file must be the exact beginning
    // of the new one.
    if (texts.compare(0, textsBefore.size(), textsBefore) != 0)
      Problem("%s: a text that was there before changed", txt_name);

    // Node posts still waiting for their header. The pointers lead into posts, which stays
    // unchanged while they are in use.
    std::map<int32_t, const LoadEntry *> byNumber;
    for (const LoadEntry &e : posts) {
      if (!byNumber.emplace(static_cast<int32_t>(e.value), &e).second)
        Problem("%s: two posts were given number %lld", hdr_name, static_cast<long long>(e.value));
      if (e.value <= high || e.value > high + static_cast<int64_t>(total))
        Problem("%s: post numbered %lld outside %d..%zu", hdr_name, static_cast<long long>(e.value), high + 1,
                high + total);
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    int64_t posted_bytes = 0;
    for (size_t i = 0; i < headers.size(); ++i) {
      const MHDRDATA &h = headers[i];
      int64_t index = static_cast<int64_t>(i + 1);
      ++c.headers;
      // The numbers must rise from header to header, so one written out of turn or twice shows up
      // here.
      if (i > 0 && h.MessageNumber <= headers[i - 1].MessageNumber)
        Problem("%s header %lld: number %d does not follow %d", hdr_name, static_cast<long long>(index),
                h.MessageNumber, headers[i - 1].MessageNumber);
      // Widened to 64 bits before adding, so that a damaged offset or length cannot overflow and
      // pass for a valid end.
      int64_t end = static_cast<int64_t>(h.TextOffset) + h.TextLength;
      if (h.TextOffset < 0 || h.TextLength < 1 || end > static_cast<int64_t>(texts.size())) {
        Problem("%s header %lld: text %d+%d lies outside the %zu bytes of %s", hdr_name, static_cast<long long>(index),
                h.TextOffset, h.TextLength, texts.size(), txt_name);
        continue;
      }
      ++c.texts;
      // The stored length includes the terminating NUL.
      if (texts[end - 1] != '\0')
        Problem("%s header %lld: its text does not end in NUL", hdr_name, static_cast<long long>(index));
      // Start and end, with the end not included; the texts of old headers are entered too, so
      // that a new text lying over an old one is found.
      ranges.emplace_back(h.TextOffset, end);
      // Old headers were compared with the copy above; only the place of their text needed
      // checking here.
      if (i < headersBefore.size()) continue;
      auto found = byNumber.find(h.MessageNumber);
      // The door's log is not matched by message number, so a new header that no node claims is
      // taken for the door's next post.
      if (found == byNumber.end() && nextDoorPost < doorPosts.size()) {
        // The door's messages come in the order it posted them, between the nodes' ones.
        CheckDoorPost(hdr_name, index, h, doorPosts[nextDoorPost++]);
        posted_bytes += h.TextLength;
        continue;
      }
      if (found == byNumber.end()) {
        Problem("%s header %lld: number %d was posted by no node", hdr_name, static_cast<long long>(index),
                h.MessageNumber);
        continue;
      }
      const LoadEntry &e = *found->second;
      // Taken out once matched, so that a second header with the same number finds nothing and
      // whatever is left at the end has no header.
      byNumber.erase(found);
      CheckPost(hdr_name, index, h, e, texts);
      posted_bytes += h.TextLength;
    }
    for (const auto &[number, e] : byNumber)
      Problem("%s: the post numbered %d (node %d, post %u) has no header", hdr_name, number, e->node, e->seq);
    // Once sorted by start, comparing neighbours is enough: if any two texts overlap, some
    // neighbouring pair does. 0 to 10 and 10 to 25 only touch, while 0 to 10 and 8 to 25 overlap.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
      if (ranges[i].first < ranges[i - 1].second)
        Problem("%s: two texts overlap at byte %lld", txt_name, static_cast<long long>(ranges[i].first));
    // Catches text that was written but belongs to no header, which the checks made header by
    // header cannot see.
    if (static_cast<int64_t>(texts.size()) != static_cast<int64_t>(textsBefore.size()) + posted_bytes)
      Problem("%s holds %zu bytes, expected %zu before and %lld posted", txt_name, texts.size(), textsBefore.size(),
              static_cast<long long>(posted_bytes));
  }

  // A message of the door's: its sender and recipient and what every header holds; the
  // text's place was checked with the others.
  void CheckDoorPost(const char *hdr_name, int64_t index, const MHDRDATA &h, const LoadEntry &e) {
    std::string from = InitialCaps(Field(usersBefore.at(e.from - 1).Name, 61)), to = InitialCaps(e.name);
    // Starts from the header found, so the fields not set below, such as the subject, date and
    // message number, are not tested by this comparison.
    MHDRDATA expected = h;
    // Cleared first, so that the bytes after each name's terminator must be zero in the file too.
    std::memset(expected.From, 0, sizeof expected.From);
    std::memset(expected.To, 0, sizeof expected.To);
    SetField(expected.From, from.c_str());
    SetField(expected.To, to.c_str());
    expected.FromHash = TBHashIt(expected.From);
    expected.ToHash = TBHashIt(expected.To);
    expected.Unnamed307 = 0;
    std::memset(expected.Flags, 0, sizeof expected.Flags);
    expected.Flags[0] = 0x04;
    std::memset(expected.Reserved, 0, sizeof expected.Reserved);
    Same(hdr_name, index, expected, h);
  }

  void CheckPost(const char *hdr_name, int64_t index, const MHDRDATA &h, const LoadEntry &e, const std::string &texts) {
    // The nodes never rename the users they post as, so the name before the run is the one the
    // message was posted with.
    std::string from = InitialCaps(Field(usersBefore.at(e.from - 1).Name, 61));
    std::string to = e.to ? InitialCaps(Field(usersBefore.at(e.to - 1).Name, 61)) : "All";
    std::string text = LoadPostText(e.node, e.seq);
    // Starts from zeros, unlike the door's messages, so every byte not set below must be zero in
    // the file.
    MHDRDATA expected = Zero<MHDRDATA>();
    SetField(expected.From, from.c_str());
    SetField(expected.To, to.c_str());
    SetField(expected.Subject, LoadPostSubject(e.node, e.seq).c_str());
    // The time of posting cannot be predicted, so it is taken from the header and only its form is
    // checked below.
    std::memcpy(expected.DateTime, h.DateTime, sizeof expected.DateTime);
    // The offset depends on how the nodes' posts fell between one another; CheckConference has
    // already checked that it lies within the file and tests it for overlaps.
    expected.TextOffset = h.TextOffset;
    expected.TextLength = static_cast<int32_t>(text.size());
    expected.MessageNumber = static_cast<int32_t>(e.value);
    expected.FromHash = TBHashIt(expected.From);
    expected.ToHash = TBHashIt(expected.To);
    expected.Flags[0] = 0x04;
    Same(hdr_name, index, expected, h);
    int d[5];
    char tail;
    // Exactly five conversions means that nothing follows the minutes, as a further character
    // would make six. The length of 14 rules out shortened numbers, which the scan alone would
    // accept.
    if (std::sscanf(h.DateTime, "%2d/%2d/%2d %2d:%2d%c", &d[0], &d[1], &d[2], &d[3], &d[4], &tail) != 5 ||
        strnlen(h.DateTime, sizeof h.DateTime) != 14)
      Problem("%s header %lld: date and time \"%.30s\" not MM/DD/YY HH:MM", hdr_name, static_cast<long long>(index),
              h.DateTime);
    // A wrong length has already been reported by Same, so the text is compared only when the
    // lengths agree.
    if (h.TextLength == expected.TextLength && texts.compare(h.TextOffset, text.size(), text) != 0)
      Problem("%s header %lld: its text is not the one node %d posted", hdr_name, static_cast<long long>(index),
              e.node);
  }

  // which 0: USERS.IDX by Name; 1: ALIAS.IDX by Alias.
  void CheckIndex(int which) {
    const char *name = which == 0 ? "MWORK/USERS.IDX" : "MWORK/ALIAS.IDX";
    auto slots = Records<USERSINDEX>(Load(dir, name));
    // The loops below go through kIndexSlots slots without further checks, so any other size ends
    // the check here.
    if (slots.size() != static_cast<size_t>(kIndexSlots)) {
      Problem("%s holds %zu slots, not %d", name, slots.size(), kIndexSlots);
      return;
    }
    auto key = [&](const USERSDATA &user) { return which == 0 ? user.Name : user.Alias; };
    // Slots count from 0 here, while the data layer's record numbers start at 1: hash 41 is slot
    // 41 and record 42. A negative hash is raised first, because the remainder of a negative
    // number is negative in C++.
    auto home = [](const char *text) {
      int32_t hash = TBHashIt(text);
      return (hash < 0 ? hash + kIndexSlots : hash) % kIndexSlots;  // from 0
    };
    auto empty = [&](int32_t s) { return slots[s].Name[0] == '\0'; };
    // One longer than the user list, so that a user number is its own subscript; element 0 stays
    // unused.
    std::vector<int> entriesOf(usersAfter.size() + 1);
    int32_t empties = 0;
    for (int32_t s = 0; s < kIndexSlots; ++s) {
      const USERSINDEX &entry = slots[s];
      if (empty(s)) {
        ++empties;
        continue;
      }
      ++c.indexEntries;
      char text[61];
      SetField(text, entry.Name);
      // A search goes from the home slot towards this one and gives up at an empty slot, so every
      // slot between must be in use: an entry with home slot 10 kept in slot 12 needs 10 and 11
      // filled. The walk wraps round at the end of the table.
      for (int32_t p = home(text); p != s; p = (p + 1) % kIndexSlots) {
        if (empty(p)) {
          Problem("%s slot %d: \"%s\" cannot be reached from its home slot %d", name, s + 1, text, home(text) + 1);
          break;
        }
      }
      // As an unsigned number a negative user number becomes very large and fails the upper bound.
      uint32_t number = static_cast<uint32_t>(entry.UserNumber);
      if (number < 1 || number > usersAfter.size()) {
        Problem("%s slot %d: \"%s\" points to user %u, outside USERS.DAT", name, s + 1, text, number);
        continue;
      }
      ++entriesOf[number];
      if (!SameName(text, key(usersAfter[number - 1]), 61))
        Problem("%s slot %d: \"%s\" points to user %u, whose %s is \"%s\"", name, s + 1, text, number,
                which == 0 ? "name" : "alias", Field(key(usersAfter[number - 1]), 61).c_str());
    }
    if (empties == 0) Problem("%s has no empty slot", name);
    for (size_t i = 0; i < usersAfter.size(); ++i) {
      const char *text = key(usersAfter[i]);
      // A user whose name or alias is empty is not expected in that index.
      if (text[0] == '\0') continue;
      ++c.indexUsers;
      // None means that the user was lost from the index; two can mean that a rename added the new
      // name and left the old one.
      if (entriesOf[i + 1] != 1) Problem("%s holds %d entries for user %zu", name, entriesOf[i + 1], i + 1);
      // What Search does: the first slot of the probe sequence with that name.
      int32_t s = home(text);
      while (!empty(s) && !SameName(slots[s].Name, text, 61)) s = (s + 1) % kIndexSlots;
      // The search stops at the first slot with the name, so it must be this user's own and not
      // another's with the same name.
      if (empty(s) || static_cast<size_t>(slots[s].UserNumber) != i + 1)
        Problem("%s: a search for \"%s\" does not find user %zu", name, Field(text, 61).c_str(), i + 1);
    }
  }

  // A lock left behind would keep every other node out of those records: each file must
  // be free to lock as a whole once the nodes have gone.
  void CheckLocks() {
    std::vector<std::string> files = {"SYSDAT1.DAT",     "MWORK/USERS.DAT", "MWORK/USERS.SPM", "MWORK/USERS.SPF",
                                      "MWORK/USERS.IDX", "MWORK/ALIAS.IDX", "MWORK/MCONF.DAT"};
    // Conferences are numbered from 1, and each has a header file and a text file.
    for (int16_t conference = 1; conference <= conferences; ++conference) {
      char name[32];
      std::snprintf(name, sizeof name, "MWORK/M%04d.HDR", conference);
      files.push_back(name);
      std::snprintf(name, sizeof name, "MWORK/M%04d.TXT", conference);
      files.push_back(name);
    }
    for (const std::string &file : files) {
      std::string path = dir + "/" + file;
      // Opened for writing as well as reading, because a write lock needs a descriptor that can
      // write.
      int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) continue;  // reported by the checks that read it
      // The zeros matter: a start and length of 0 cover the whole file however long it is, and
      // this kind of lock requires a process id of 0.
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      // Does not wait: a lock held through any other open of the file, even one in this process,
      // makes the call fail at once.
      if (fcntl(fd, F_OFD_SETLK, &lock) != 0) Problem("%s is still locked", file.c_str());
      else ++c.lockRanges;
      // Closing also gives up the lock just taken.
      close(fd);
    }
  }
};

}  // namespace

DataSetCounts CheckDataSet(const std::string &dir, const std::string &before, const std::vector<std::string> &logs) {
  DataSetCounts counts;
  Checker checker(dir, before, counts);
  checker.ReadLogs(logs);
  bool present;
  // Counted in the copy, so it is the number of conferences the nodes started with. An unreadable
  // MCONF.DAT gives 0 here and is reported by CheckMessageBase.
  checker.conferences =
      static_cast<int16_t>(ReadWhole(before + "/MWORK/MCONF.DAT", present).size() / sizeof(MCONFDATA));
  checker.CountPosts();
  checker.CheckLocks();
  checker.CheckUsers();
  checker.CheckSpm();
  checker.CheckSpf();
  checker.CheckSysDat();
  checker.CheckMessageBase();
  // Both index checks read the user list that CheckUsers loaded.
  checker.CheckIndex(0);
  checker.CheckIndex(1);
  return counts;
}

// The arguments must stay in the order of the format. The casts make them match %llu whatever
// integer type the counts have.
std::string FormatDataSetCounts(const DataSetCounts &c) {
  char text[1024];
  std::snprintf(
      text, sizeof text,
      "operations: %llu USERS.DAT writes (%llu with a rename), %llu USERS.SPM writes, %llu SYSDAT1.DAT writes, "
      "%llu posts (%llu refused); the door: %llu changes, %llu posts\n"
      "checked: %llu USERS.DAT records, %llu USERS.SPM records, %llu USERS.SPF bytes, %llu SYSDAT1.DAT record, "
      "%llu conferences, %llu headers, %llu texts, %llu index entries, %llu users looked up, %llu stamps, "
      "%llu files free of locks\n"
      "faults: %llu torn records, %llu lost updates, %zu problems\n",
      static_cast<unsigned long long>(c.userWrites), static_cast<unsigned long long>(c.renames),
      static_cast<unsigned long long>(c.spmWrites), static_cast<unsigned long long>(c.sysdatWrites),
      static_cast<unsigned long long>(c.posts), static_cast<unsigned long long>(c.postsRefused),
      static_cast<unsigned long long>(c.doorChanges), static_cast<unsigned long long>(c.doorPosts),
      static_cast<unsigned long long>(c.userRecords), static_cast<unsigned long long>(c.spmRecords),
      static_cast<unsigned long long>(c.spfBytes), static_cast<unsigned long long>(c.sysdatRecords),
      static_cast<unsigned long long>(c.conferences), static_cast<unsigned long long>(c.headers),
      static_cast<unsigned long long>(c.texts), static_cast<unsigned long long>(c.indexEntries),
      static_cast<unsigned long long>(c.indexUsers), static_cast<unsigned long long>(c.stampsChecked),
      static_cast<unsigned long long>(c.lockRanges), static_cast<unsigned long long>(c.tornRecords),
      static_cast<unsigned long long>(c.lostUpdates), c.problems.size());
  return text;
}
