// TBCopyFile (see fileio.h): 16384-byte shared transfers, the source's stamp kept.
#include <memory>
#include <new>

#include "bbsdata/fileio.h"
#include "platform/files.h"

namespace {
constexpr int32_t kCopyBlock = 16384;

bool CopyItem(uint8_t *buffer, int32_t size, FSFILE *from, FSFILE *to) {
  // The block moves as one item, so a short transfer counts as failure, and a failed read writes
  // nothing.
  return fsread(buffer, static_cast<uint16_t>(size), 1, from) == 1 &&
         fswrite(buffer, static_cast<uint16_t>(size), 1, to) == 1;
}
}  // namespace

bool TBCopyFile(const char *source, const char *destination) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyBlock]);
  if (!buffer) return false;
  FSFILE *from = fsopen(source, "rb", SH_DENYWR);
  if (!from) return false;
  PlatformFileTime stamp;
  // A stamp that cannot be read does not stop the copy; the data is still written, but the result
  // is false.
  bool stamped = PlatformGetFileTime(from->Fd, stamp);
  FSFILE *to = fsopen(destination, "wb", SH_DENYWR);
  if (!to) {
    fsclose(from);
    return false;
  }
  int32_t remaining = TBFileLength(from);
  bool ok = true;
  // 40000 bytes go as two full blocks and a rest of 7232. A negative length skips both steps and
  // fails the check below.
  for (; ok && remaining >= kCopyBlock; remaining -= kCopyBlock) ok = CopyItem(buffer.get(), kCopyBlock, from, to);
  if (ok && remaining > 0) ok = CopyItem(buffer.get(), remaining, from, to);
  // Every write has already reached the file: there is nothing to flush.
  ok = ok && remaining >= 0 && stamped && PlatformSetFileTime(to->Fd, stamp);
  fsclose(to);
  fsclose(from);
  return ok;
}
