// The message base of a conference: header lookups by message number, the text file,
// and adding a message. The per-user counters it updates are in counters.cpp.
#include "bbsdata/message.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bbsdata/fieldtext.h"
#include "bbsdata/mconf.h"
#include "bbsdata/sysdat.h"
#include "platform/clock.h"
#include "platform/paths.h"

void ApplyWriteRule(MHDRDATA &record) {
  ZeroBits(record.Flags, 8, 10);
  std::memset(record.Reserved, 0, sizeof record.Reserved);
}

void MNNNN_HDR::Open(int16_t conference) {
  char relative[32];
  std::snprintf(relative, sizeof relative, "MWORK\\M%04d.HDR", conference);
  char path[kDosPathSize];
  DATAFILE<MHDRDATA>::Open(TBMakePathName(path, TBNode1sMainDirectory, relative));
}

namespace {

// Bisection over headers 1..count on MessageNumber; last is the index read last. Headers
// out of order make it answer wrongly, never read outside 1..count.
int16_t Bisect(MNNNN_HDR &headers, int16_t count, int32_t number, int16_t &last) {
  int32_t lo = 1, hi = count;
  last = 0;
  while (hi >= lo) {
    int32_t mid = lo + (hi - lo) / 2;
    headers.Read(mid);
    last = static_cast<int16_t>(mid);
    int32_t found = headers.Data.MessageNumber;
    if (found <= number) lo = mid + 1;
    else hi = mid - 1;
    if (found == number) return last;
  }
  return -1;
}

// From the last header the bisection read upward, the first that numbers number or
// higher and, with toHash given, is addressed to it.
int16_t ScanUp(MNNNN_HDR &headers, int32_t number, const int32_t *toHash) {
  int16_t count = static_cast<int16_t>(headers.Length());
  if (count <= 0) return -1;
  int16_t last;
  Bisect(headers, count, number, last);
  for (int32_t i = last; i >= 1 && i <= count; ++i) {
    headers.Read(i);
    if (headers.Data.MessageNumber >= number && (!toHash || headers.Data.ToHash == *toHash))
      return static_cast<int16_t>(i);
  }
  return -1;
}

// The conference record's lock let go (unless a failed transfer closed the file) and
// MCONF.DAT closed: every way out of a posting that got the lock.
void ReleaseConferences() {
  if (TBMconf_Dat.IsOpen) ReleaseRange(TBMconf_Dat.Stream);
  TBMconf_Dat.Close();
}
}  // namespace

int16_t MNNNN_HDR::Search(int32_t number) {
  int16_t last;
  return Bisect(*this, static_cast<int16_t>(Length()), number, last);
}

int16_t MNNNN_HDR::GetNext(int32_t number) { return ScanUp(*this, number, nullptr); }

int16_t MNNNN_HDR::GetYourNext(int32_t toHash, int32_t number) { return ScanUp(*this, number, &toHash); }

namespace {
// The conference's file with that extension, opened for update; created when missing
// unless missing is given, which is then set instead (nothing reported). path gets its
// name. Null when it cannot be opened (reported).
FSFILE *OpenConferenceFile(int16_t conference, const char *extension, char (&path)[kDosPathSize],
                           bool *missing = nullptr) {
  char relative[kDosPathSize];
  std::snprintf(relative, sizeof relative, "MWORK\\M%04d.%s", conference, extension);
  TBMakePathName(path, TBNode1sMainDirectory, relative);
  FSFILE *stream = fsopen(path, "r+b", SH_DENYNO);
  if (missing) *missing = !stream && errno == ENOENT;
  if (missing && *missing) return nullptr;
  // Created only when still missing: a plain "w+b" would empty the texts of a file that
  // failed to open for another reason, or that another node created a moment ago.
  if (!stream) stream = fsopen(path, "w+bx", SH_DENYNO);
  if (!stream && errno == EEXIST) stream = fsopen(path, "r+b", SH_DENYNO);
  if (!stream) ReportUnableToOpen(path);
  return stream;
}

// What the headers already in a conference say, from the newest (the last: headers are
// appended in ascending order of number, their texts in the same order, so it has the
// highest number and the furthest text; reading every header on each post would cost a
// read per message): how many there are, that number and where that text ends.
struct HeaderSummary {
  int32_t count = 0;
  int32_t highest = 0;
  int64_t texts_end = 0;
};

// False when the newest header could not be read (reported).
bool SummarizeHeaders(int16_t conference, HeaderSummary &summary) {
  TBMnnnn_Hdr.Open(conference);
  summary.count = TBMnnnn_Hdr.Length();
  bool read = TBMnnnn_Hdr.IsOpen != 0 && (summary.count == 0 || TBMnnnn_Hdr.Read(summary.count));
  if (read && summary.count > 0) {
    const MHDRDATA &newest = TBMnnnn_Hdr.Data;
    summary.highest = newest.MessageNumber;
    summary.texts_end = int64_t{newest.TextOffset} + newest.TextLength;
  }
  TBMnnnn_Hdr.Close();
  return read;
}

// The texts file of a conference for a new text at its end; null (reported) when its
// headers point at texts that are not there: a text appended to a file that went
// missing or was cut would be read as the messages of those headers.
FSFILE *OpenTextsToAppend(int16_t conference, const HeaderSummary &headers) {
  char path[kDosPathSize];
  bool missing = false;
  FSFILE *texts = OpenConferenceFile(conference, "TXT", path, headers.count > 0 ? &missing : nullptr);
  if (missing) {
    TBErrorRoutine("%s is missing, though conference %d has %ld messages: the message was not posted",
                   PlatformShownPath(path).c_str(), conference, static_cast<long>(headers.count));
  }
  if (!texts) return nullptr;
  int64_t size = TBFileLength(texts);
  if (size < headers.texts_end) {
    fsclose(texts);
    TBErrorRoutine("%s holds %lld bytes, but its messages' texts end at byte %lld: the message was not posted",
                   PlatformShownPath(path).c_str(), static_cast<long long>(size),
                   static_cast<long long>(headers.texts_end));
    return nullptr;
  }
  return texts;
}
}  // namespace

FSFILE *TBOpenMnnnnTxt(int16_t conference, const char *extension) {
  char path[kDosPathSize];
  return OpenConferenceFile(conference, extension, path);
}

// Text, high number, header, then the counters: docs/kill-states.md says what a kill leaves.
int32_t AddMessage(int16_t conference, const char *from, const char *to, const char *subject, const char *text,
                   int32_t length) {
  if (length < 1 || length > UINT16_MAX) return 0;
  TBMconf_Dat.Open();
  if (conference < 1 || conference > TBMconf_Dat.Length()) {
    TBMconf_Dat.Close();
    return 0;
  }
  // Two posters to one conference would otherwise append their texts at the same end,
  // take the same HighMessageNumber + 1 and write their headers to the same record. The
  // conference's record stays locked from before the text goes in until its header is
  // written; each step below still touches its files in the order the BBS expects.
  const int64_t record_start = static_cast<int64_t>(conference - 1) * sizeof(MCONFDATA);
  if (!HoldRange(TBMconf_Dat.Stream, record_start, sizeof(MCONFDATA))) {
    TBErrorRoutine("Unable to lock record %d of %s", conference, TBMconf_Dat.FileName);
    TBMconf_Dat.Close();
    return 0;
  }

  // The new message's number is above the conference's HighMessageNumber and above the
  // headers': the lookups bisect on ascending numbers, and no message is numbered 0 or
  // below. A conference whose numbers are used up takes no message.
  TBMconf_Dat.Read(conference);
  if (!TBMconf_Dat.IsOpen) return 0;  // the read failed and was reported
  HeaderSummary headers;
  if (!SummarizeHeaders(conference, headers)) {
    ReleaseConferences();
    return 0;
  }
  const int32_t above = std::max({TBMconf_Dat.Data.HighMessageNumber, headers.highest, int32_t{0}});
  if (above == INT32_MAX) {
    ReleaseConferences();
    TBErrorRoutine("Conference %d has no message numbers left: the message was not posted", conference);
    return 0;
  }

  FSFILE *texts = OpenTextsToAppend(conference, headers);
  int16_t written = 0;
  MHDRDATA &header = TBMnnnn_Hdr.Data;
  if (texts) {
    errno = 0;
    // An end not found would put the text over the first message's.
    if (fsseek(texts, 0, SEEK_END) == 0 && fstell(texts) >= 0) {
      std::memset(&header, 0, sizeof header);
      header.TextOffset = fstell(texts);
      header.TextLength = length;
      written = fswrite(text, static_cast<uint16_t>(length), 1, texts);
    }
    int error = errno;
    fsclose(texts);
    if (written != 1) {
      TBErrorRoutine("Unable to write the text of a message to conference %d (%s)", conference,
                     error != 0 ? std::strerror(error) : "cut short");
    }
  }
  if (written != 1) {  // no header may point at a text that is not there
    ReleaseConferences();
    return 0;
  }

  TBMconf_Dat.Read(conference);
  TBMconf_Dat.Data.HighMessageNumber = above + 1;
  ApplyWriteRule(TBMconf_Dat.Data);
  TBMconf_Dat.Write(conference);

  PlatformDateTime now = Clock().Now();
  std::snprintf(header.DateTime, sizeof header.DateTime, "%02d/%02d/%02d %02d:%02d", now.month % 100, now.day % 100,
                now.year % 100, now.hour % 100, now.minute % 100);
  SetField(header.From, from);
  TBInitialCaps(TBStripSpaces(header.From));
  SetField(header.To, to);
  TBInitialCaps(TBStripSpaces(header.To));
  SetField(header.Subject, subject);
  header.MessageNumber = TBMconf_Dat.Data.HighMessageNumber;
  header.FromHash = TBHashIt(header.From);
  header.ToHash = TBHashIt(header.To);
  header.Unnamed307 = 0;
  header.Flags[0] = 0x04;  // bit 2: how the BBS marks a new message
  TBMnnnn_Hdr.Open(conference);
  // Appended in 32 bits: past 32767 headers a 16-bit record number would turn negative.
  int32_t record = TBMnnnn_Hdr.Length() + 1;
  ApplyWriteRule(header);
  TBMnnnn_Hdr.Write(record);  // nothing when the length could not be had (reported, closed)
  TBMnnnn_Hdr.Close();
  ReleaseConferences();

  char sender[sizeof header.From], recipient[sizeof header.To];
  std::memcpy(sender, header.From, sizeof sender);
  std::memcpy(recipient, header.To, sizeof recipient);
  int32_t number = header.MessageNumber;
  TBUpdateFromAndTo(sender, recipient, conference);
  CountPostedMessage();
  return number;
}
