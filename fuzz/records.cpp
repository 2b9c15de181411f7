// Fuzz target: DATAFILE<T> reads of arbitrary files, for the record sizes of the data set.
// Byte 0 picks the record type, byte 1 how many reads follow as 4-byte record numbers
// (near the file's records, or raw when the high bit says so), the rest is the file. A
// record inside the file reads as its bytes; one wholly past the end as zeros; one that
// the end cuts is reported once; numbers below 1 or beyond 2 GB leave the buffer alone
// and report nothing. Length counts whole records only.
#include <cstring>
#include <string>

#include "bbsdata/farea.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/node.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "bbsdata/whoson.h"
#include "fuzz/support/fuzz_env.h"
#include "tests/support/error_capture.h"

namespace {

template <typename T>
void Reads(const uint8_t *numbers, size_t reads, const std::string &file, const std::string &path) {
  DATAFILE<T> records;
  ErrorCapture errors;
  records.Open(path.c_str());
  FUZZ_CHECK(records.IsOpen, "the file did not open");
  int32_t whole = static_cast<int32_t>(file.size() / sizeof(T));
  FUZZ_CHECK(records.Length() == whole, "Length %d for %d whole records", records.Length(), whole);
  for (size_t r = 0; r < reads; ++r) {
    uint32_t raw;
    std::memcpy(&raw, numbers + 4 * r, 4);
    int32_t n = (raw & 0x80000000u) ? static_cast<int32_t>(raw << 1) : static_cast<int32_t>(raw % (whole + 4)) - 1;
    std::memset(&records.Data, 0xA5, sizeof(T));
    size_t reported = errors.messages.size();
    records.Read(n);
    const auto *got = reinterpret_cast<const uint8_t *>(&records.Data);
    int64_t offset = (static_cast<int64_t>(n) - 1) * static_cast<int64_t>(sizeof(T));
    bool refused = n < 1 || offset > INT32_MAX - static_cast<int64_t>(sizeof(T));
    if (refused) {
      for (size_t i = 0; i < sizeof(T); ++i) FUZZ_CHECK(got[i] == 0xA5, "record %d changed the buffer", n);
      FUZZ_CHECK(errors.messages.size() == reported, "record %d was reported", n);
    } else if (offset + static_cast<int64_t>(sizeof(T)) <= static_cast<int64_t>(file.size())) {
      FUZZ_CHECK(std::memcmp(got, file.data() + offset, sizeof(T)) == 0, "record %d is not the file's bytes", n);
      FUZZ_CHECK(errors.messages.size() == reported, "record %d was reported", n);
    } else if (offset >= static_cast<int64_t>(file.size())) {
      for (size_t i = 0; i < sizeof(T); ++i) FUZZ_CHECK(got[i] == 0, "record %d past the end is not zeros", n);
      FUZZ_CHECK(errors.messages.size() == reported, "record %d past the end was reported", n);
    } else {
      FUZZ_CHECK(errors.messages.size() == reported + 1, "a cut record %d reported %zu times", n,
                 errors.messages.size() - reported);
    }
    if (!records.IsOpen) records.Open(path.c_str());
  }
  records.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  static bool share = (TBCheckForShareExe(), true);
  (void)share;
  if (size < 2) return 0;
  size_t reads = data[1] % 16;
  if (size < 2 + 4 * reads) return 0;
  const uint8_t *numbers = data + 2;
  std::string file(reinterpret_cast<const char *>(data + 2 + 4 * reads), size - 2 - 4 * reads);
  std::string path = FuzzWriteFile("RECORDS.DAT", file);
  switch (data[0] % 11) {
    case 0:
      Reads<USERSDATA>(numbers, reads, file, path);
      break;
    case 1:
      Reads<USERSSUPMESSAGES>(numbers, reads, file, path);
      break;
    case 2:
      Reads<USERSSUPFILES>(numbers, reads, file, path);
      break;
    case 3:
      Reads<USERSINDEX>(numbers, reads, file, path);
      break;
    case 4:
      Reads<MHDRDATA>(numbers, reads, file, path);
      break;
    case 5:
      Reads<MCONFDATA>(numbers, reads, file, path);
      break;
    case 6:
      Reads<SYSDAT1DATA>(numbers, reads, file, path);
      break;
    case 7:
      Reads<SYSDAT2DATA>(numbers, reads, file, path);
      break;
    case 8:
      Reads<NODEDATA>(numbers, reads, file, path);
      break;
    case 9:
      Reads<FAREADATA>(numbers, reads, file, path);
      break;
    default:
      Reads<WHOSONDATA>(numbers, reads, file, path);
      break;
  }
  return 0;
}
