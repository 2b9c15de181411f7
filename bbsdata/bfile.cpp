// The buffered text reader of fileio.h: 4096 bytes per locked transfer, CR LF folded,
// Ctrl-Z ends the text. At most 20 open at a time (BFileTable).
#include <new>

#include "bbsdata/fileio.h"

BFILETABLEENTRY BFileTable[kBFileTableSize];

namespace {

constexpr int kCtrlZ = 26;

// The next byte of the file as it lies, loading the next block when the buffer is used
// up; -1 at the end of the file, at Ctrl-Z (and for ever after) or when a load fails.
int RawByte(BFILE *b) {
  if (b->Left == 0) {
    if (b->Loaded >= b->FileSize) return -1;
    int32_t k = b->FileSize - b->Loaded < kBFileBlock ? b->FileSize - b->Loaded : kBFileBlock;
    b->Left = static_cast<int16_t>(k);
    if (fsread(b->Buffer, static_cast<uint16_t>(k), 1, b->Stream) != 1) {
      b->Left = 0;
      return -1;
    }
    b->Next = 0;
    b->Loaded += k;
  }
  int c = b->Buffer[b->Next];
  if (c == kCtrlZ) {
    b->Left = 0;
    b->Loaded = b->FileSize;
    return -1;
  }
  ++b->Next;
  --b->Left;
  return c;
}

}  // namespace

BFILE *bopen(const char *name) {
  int slot = 0;
  while (slot < kBFileTableSize && BFileTable[slot].InUse) ++slot;
  if (slot == kBFileTableSize) return nullptr;
  BFILE *b = new (std::nothrow) BFILE;
  if (!b) return nullptr;
  b->Stream = fsopen(name, "rb", SH_DENYNO);
  if (!b->Stream) {
    delete b;
    return nullptr;
  }
  b->Buffer = new (std::nothrow) uint8_t[kBFileBlock];
  if (!b->Buffer) {
    fsclose(b->Stream);
    delete b;
    return nullptr;
  }
  b->FileSize = TBFileLength(b->Stream);
  if (b->FileSize < 0) b->FileSize = 0;
  BFileTable[slot].InUse = 1;
  BFileTable[slot].File = b;
  return b;
}

int16_t bgetc(BFILE *b) {
  if (b->PendingCRs > 0) {
    --b->PendingCRs;
    return 13;
  }
  int c = RawByte(b);
  if (c != 13) return static_cast<int16_t>(c);
  // A CR looks at what follows it, and a CR that follows looks further in turn, so a run
  // of CRs that ends in an LF folds into that one LF, and any other run is delivered CR by
  // CR. The run is counted here rather than by recursion: a file of CRs cannot exhaust
  // the stack, and no step back ever reaches before the block it has to stay in.
  int32_t run = 1;
  int following;
  while ((following = RawByte(b)) == 13) ++run;
  if (following == 10) return 10;
  if (following != -1) {  // deliver it after the CRs: it is the byte just taken
    --b->Next;
    ++b->Left;
  }
  b->PendingCRs = run - 1;
  return 13;
}

char *bgets(char *buf, int16_t n, BFILE *b) {
  int stored = 0;
  bool ended = false;
  while (stored < n - 1) {
    int c = bgetc(b);
    if (c == -1) {
      ended = true;
      break;
    }
    buf[stored++] = static_cast<char>(c);
    if (c == 10) break;
  }
  if (ended && stored == 0) return nullptr;
  if (n > 0) buf[stored] = '\0';
  return buf;
}

void bclose(BFILE *b) {
  for (BFILETABLEENTRY &entry : BFileTable) {
    if (entry.InUse && entry.File == b) {
      entry.InUse = 0;
      entry.File = nullptr;
    }
  }
  fsclose(b->Stream);
  delete[] b->Buffer;
  delete b;
}

void bcloseall() {
  for (BFILETABLEENTRY &entry : BFileTable) {
    if (entry.InUse) bclose(entry.File);
  }
}
