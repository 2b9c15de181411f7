// DOS text-mode reading of a whole file in 4096-byte blocks (see textfile.h).
#include "platform/textfile.h"

#include "platform/files.h"

namespace {
constexpr uint8_t kCtrlZ = 26;

// The next raw byte, or -1; refills the block when it is used up.
int RawByte(PlatformTextFile &file) {
  if (file.ended) return -1;
  if (file.left == 0) {
    int64_t n = PlatformReadAt(file.fd, file.block, sizeof file.block, file.offset);
    if (n <= 0) {  // the end of the file, or a read error
      file.ended = true;
      return -1;
    }
    file.offset += n;
    file.next = 0;
    file.left = static_cast<int32_t>(n);
  }
  uint8_t c = file.block[file.next];
  if (c == kCtrlZ) {  // nothing after the DOS end-of-text mark is ever delivered
    file.ended = true;
    file.left = 0;
    return -1;
  }
  ++file.next;
  --file.left;
  return c;
}
}  // namespace

bool TextFileOpen(PlatformTextFile &file, const char *name) {
  file = PlatformTextFile{};
  file.fd = PlatformOpenFile(name, PlatformOpenRead, kPlatformDenyNone);
  return file.fd >= 0;
}

int TextFileGetc(PlatformTextFile &file) {
  int c = RawByte(file);
  if (c != '\r') return c;
  // A CR is held back only to see whether an LF follows; the byte after it is left in
  // the block (a refill keeps block[0] as that byte), so a lone CR loses nothing.
  if (file.left == 0 && !file.ended) {
    int following = RawByte(file);
    if (following == -1) return '\r';
    --file.next;
    ++file.left;
  }
  if (file.left > 0 && file.block[file.next] == '\n') {
    ++file.next;
    --file.left;
    return '\n';
  }
  return '\r';
}

void TextFileClose(PlatformTextFile &file) {
  if (file.fd >= 0) PlatformCloseFile(file.fd);
  file.fd = -1;
  file.ended = true;
  file.left = 0;
}
