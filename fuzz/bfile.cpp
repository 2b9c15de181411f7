// Fuzz target: the buffered reader (bopen, bgetc, bgets) over an arbitrary text file.
// Byte 0 picks the reading: bgetc alone, or bgets with a buffer of 1-127 bytes; bytes 1-2
// a run of filler bytes put before the rest, so that small inputs meet the 4096-byte block
// boundaries. What is read must be the file cut at its first Ctrl-Z with each run of CRs
// that ends in an LF folded into that LF, and the end must stay the end.
#include <algorithm>
#include <cstring>
#include <string>

#include "bbsdata/fileio.h"
#include "fuzz/support/fuzz_env.h"

namespace {

std::string Folded(const std::string &file) {
  std::string text = file.substr(0, file.find('\x1A'));
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\r') {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') {
      out += '\n';
      i = end + 1;
    } else {
      out.append(end - i, '\r');
      i = end;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  static bool share = (TBCheckForShareExe(), true);
  (void)share;
  if (size < 3) return 0;
  int reading = data[0] & 0x7F;  // 0: bgetc, else bgets with this buffer size
  size_t filler = (data[1] | data[2] << 8) % 9000;
  std::string file(filler, 'f');
  file.append(reinterpret_cast<const char *>(data + 3), size - 3);
  std::string path = FuzzWriteFile("text.txt", file);
  std::string expected = Folded(file);

  BFILE *b = bopen(path.c_str());
  FUZZ_CHECK(b != nullptr, "bopen failed");
  std::string got;
  if (reading == 0) {
    for (int c; (c = bgetc(b)) != -1;) {
      FUZZ_CHECK(c >= 0 && c <= 255, "bgetc gave %d", c);
      got += static_cast<char>(c);
      FUZZ_CHECK(got.size() <= expected.size(), "bgetc reads past the text");
    }
  } else {
    // Each piece is the folded text from where the last one ended, up to and with the
    // next LF, at most reading - 1 bytes, then a NUL.
    char buffer[128];
    size_t at = 0;
    for (;;) {
      char *line = bgets(buffer, static_cast<int16_t>(reading), b);
      size_t rest = expected.size() - at;
      if (!line) {
        FUZZ_CHECK(rest == 0 || reading == 1, "bgets ended with %zu bytes left", rest);
        break;
      }
      FUZZ_CHECK(line == buffer, "bgets returned another buffer");
      size_t piece = std::min(rest, static_cast<size_t>(reading - 1));
      size_t lf = expected.find('\n', at);
      if (lf != std::string::npos && lf - at + 1 < piece) piece = lf - at + 1;
      FUZZ_CHECK(std::memcmp(buffer, expected.data() + at, piece) == 0 && buffer[piece] == '\0',
                 "bgets piece at byte %zu of %zu bytes wrong", at, piece);
      at += piece;
      if (reading == 1) break;  // room for the NUL alone: nothing is ever read
    }
    got = expected.substr(0, at);
  }
  if (reading != 1) {
    FUZZ_CHECK(got == expected, "read %zu bytes, the text has %zu (first difference at %zu)", got.size(),
               expected.size(),
               static_cast<size_t>(std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                                   got.begin()));
    FUZZ_CHECK(bgetc(b) == -1 && bgetc(b) == -1, "the end of the text did not stay the end");
  }
  bclose(b);
  return 0;
}
