// Fuzz target: the message-header lookups (MNNNN_HDR Search, GetNext, GetYourNext) over an
// arbitrary Mnnnn.HDR. Byte 0: bit 7 adds a cut header at the end, bits 0-2 the number of
// queries; then 8 bytes per query (message number, recipient hash), then 8 bytes per
// header (message number, recipient hash; the rest of each header a pattern). Every
// answer is -1 or a header in the file that fits the query; when the numbers ascend, the
// answer is exactly the first header that fits.
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/message.h"
#include "fuzz/support/fuzz_env.h"
#include "tests/support/error_capture.h"

namespace {

struct Header {
  int32_t number, to_hash;
};

int32_t Int32(const uint8_t *p) {
  int32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

// The first header from 1 on numbered number or higher (and addressed to *to_hash), or -1.
int16_t FirstFitting(const std::vector<Header> &headers, int32_t number, const int32_t *to_hash) {
  for (size_t i = 0; i < headers.size(); ++i) {
    if (headers[i].number >= number && (!to_hash || headers[i].to_hash == *to_hash)) return static_cast<int16_t>(i + 1);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  static bool share = (TBCheckForShareExe(), true);
  (void)share;
  if (size < 1) return 0;
  size_t queries = data[0] & 7;
  bool cut = data[0] & 0x80;
  if (size < 1 + 8 * queries) return 0;
  const uint8_t *query = data + 1;
  const uint8_t *rest = query + 8 * queries;
  size_t count = (size - 1 - 8 * queries) / 8;

  std::vector<Header> headers;
  std::string file;
  for (size_t i = 0; i < count; ++i) {
    MHDRDATA header;
    std::memset(&header, static_cast<int>(0x41 + i % 26), sizeof header);
    header.MessageNumber = Int32(rest + 8 * i);
    header.ToHash = Int32(rest + 8 * i + 4);
    headers.push_back({header.MessageNumber, header.ToHash});
    file.append(reinterpret_cast<const char *>(&header), sizeof header);
  }
  if (cut) file.append(300, '\x7F');
  bool ascending = true;
  for (size_t i = 1; i < headers.size(); ++i) ascending = ascending && headers[i - 1].number < headers[i].number;

  std::string path = FuzzWriteFile("M0001.HDR", file);
  ErrorCapture errors;
  MNNNN_HDR hdr;
  hdr.DATAFILE<MHDRDATA>::Open(path.c_str());
  FUZZ_CHECK(hdr.IsOpen, "the header file did not open");
  FUZZ_CHECK(hdr.Length() == static_cast<int32_t>(count), "Length %d for %zu headers", hdr.Length(), count);

  auto in_file = [&](int16_t r) { return r >= 1 && static_cast<size_t>(r) <= count; };
  for (size_t q = 0; q < queries; ++q) {
    int32_t number = Int32(query + 8 * q);
    int32_t to_hash = Int32(query + 8 * q + 4);
    // Queries also for the numbers and recipients in the file, and their neighbours.
    if (count > 0 && (to_hash & 1)) {
      const Header &pick = headers[static_cast<size_t>(to_hash >> 1 & 0x7FFF) % count];
      if (number & 1) to_hash = pick.to_hash;
      number = static_cast<int32_t>(static_cast<uint32_t>(pick.number) + static_cast<uint32_t>((number >> 1) % 3));
    }
    int16_t r = hdr.Search(number);
    FUZZ_CHECK(r == -1 || (in_file(r) && headers[r - 1].number == number), "Search(%d) gave %d", number, r);
    if (ascending) {
      int16_t first = FirstFitting(headers, number, nullptr);
      bool there = first != -1 && headers[first - 1].number == number;
      FUZZ_CHECK(r == (there ? first : -1), "Search(%d) gave %d in ascending headers", number, r);
    }
    r = hdr.GetNext(number);
    FUZZ_CHECK(r == -1 || (in_file(r) && headers[r - 1].number >= number), "GetNext(%d) gave %d", number, r);
    if (ascending)
      FUZZ_CHECK(r == FirstFitting(headers, number, nullptr), "GetNext(%d) gave %d in ascending headers", number, r);
    r = hdr.GetYourNext(to_hash, number);
    FUZZ_CHECK(r == -1 || (in_file(r) && headers[r - 1].number >= number && headers[r - 1].to_hash == to_hash),
               "GetYourNext(%d, %d) gave %d", to_hash, number, r);
    if (ascending) {
      FUZZ_CHECK(r == FirstFitting(headers, number, &to_hash), "GetYourNext(%d, %d) gave %d in ascending headers",
                 to_hash, number, r);
    }
  }
  FUZZ_CHECK(errors.messages.empty(), "reported: %s", errors.messages.empty() ? "" : errors.messages[0].c_str());
  hdr.Close();
  return 0;
}
