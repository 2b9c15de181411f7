// Fuzz target: the caller's line filters (door/telnet.h, door/charset.h) on arbitrary
// bytes. What the caller's bytes give (data and answers) does not depend on how they were
// split into reads; the door's own bytes sent through a filter come back from its other
// direction as they were (telnet: every byte, a CR NUL read as CR; UTF-8: text without
// escape sequences).
#include <cstdint>
#include <string>
#include <vector>

#include "door/charset.h"
#include "door/telnet.h"
#include "fuzz/support/fuzz_env.h"

namespace {

const uint8_t *Bytes(const std::string &text) { return reinterpret_cast<const uint8_t *>(text.data()); }

// The bytes fed in reads of the given sizes, cycled.
template <typename Feed>
void InReads(const std::string &bytes, const std::vector<size_t> &reads, Feed feed) {
  size_t at = 0;
  for (size_t r = 0; at < bytes.size(); ++r) {
    size_t n = reads[r % reads.size()];
    if (n > bytes.size() - at) n = bytes.size() - at;
    feed(Bytes(bytes) + at, n);
    at += n;
  }
}

struct TelnetOut {
  std::string data, reply;
  int rows = 0, columns = 0;
  bool operator==(const TelnetOut &other) const {
    return data == other.data && reply == other.reply && rows == other.rows && columns == other.columns;
  }
};

TelnetOut TelnetIn(const std::string &bytes, const std::vector<size_t> &reads, bool opened) {
  TelnetFilter filter;
  if (opened) filter.Opening();
  TelnetOut out;
  InReads(bytes, reads, [&](const uint8_t *p, size_t n) { filter.Receive(p, n, out.data, out.reply); });
  out.rows = filter.rows;
  out.columns = filter.columns;
  return out;
}

std::string Utf8In(const std::string &bytes, const std::vector<size_t> &reads) {
  Utf8Decoder decoder;
  std::string out;
  InReads(bytes, reads, [&](const uint8_t *p, size_t n) { decoder.Receive(p, n, out); });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  if (size < 2) return 0;
  std::vector<size_t> uneven = {static_cast<size_t>(data[0] % 7 + 1), static_cast<size_t>(data[1] % 5 + 1)};
  std::string bytes(reinterpret_cast<const char *>(data + 2), size - 2);
  bool opened = (data[0] & 0x80) != 0;

  TelnetOut whole = TelnetIn(bytes, {bytes.size() + 1}, opened);
  FUZZ_CHECK(TelnetIn(bytes, {1}, opened) == whole, "telnet: byte-by-byte reads give other data or answers");
  FUZZ_CHECK(TelnetIn(bytes, uneven, opened) == whole, "telnet: split reads give other data or answers");
  FUZZ_CHECK(whole.data.size() <= bytes.size(), "telnet: more data than bytes");
  FUZZ_CHECK(whole.reply.size() % 3 == 0, "telnet: an answer of %zu bytes", whole.reply.size());

  std::string sent;
  TelnetFilter::Send(Bytes(bytes), bytes.size(), sent);
  std::string back = TelnetIn(sent, uneven, opened).data;
  std::string expected;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0' && i > 0 && bytes[i - 1] == '\r') continue;  // CR NUL is CR
    expected += bytes[i];
  }
  FUZZ_CHECK(back == expected, "telnet: the door's %zu bytes came back as %zu", bytes.size(), back.size());

  std::string text = Utf8In(bytes, {bytes.size() + 1});
  FUZZ_CHECK(Utf8In(bytes, {1}) == text, "UTF-8: byte-by-byte reads give other characters");
  FUZZ_CHECK(Utf8In(bytes, uneven) == text, "UTF-8: split reads give other characters");
  FUZZ_CHECK(text.size() <= bytes.size(), "UTF-8: more characters than bytes");

  std::string plain;  // the door's text without escape sequences
  for (char c : bytes) {
    if (c != '\x1b') plain += c;
  }
  std::string encoded;
  Utf8Encoder encoder;
  InReads(plain, uneven, [&](const uint8_t *p, size_t n) { encoder.Send(p, n, encoded); });
  FUZZ_CHECK(Utf8In(encoded, uneven) == plain, "UTF-8: the door's %zu bytes did not come back", plain.size());
  return 0;
}
