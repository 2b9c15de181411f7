// WHOSON.DAT's character ring. A sender's putch and the node's getch each read and
// write the node's record under one lock (TBLeaveLocked), so neither loses the other's
// update. Head and tail found outside 0..1023 are taken modulo 1024.
#include "bbsdata/whoson.h"

#include <cstring>

#include "bbsdata/fileio.h"

namespace {

constexpr int16_t kRingSize = sizeof(WHOSONDATA::CharBuffer);

int16_t RingIndex(int16_t index) {
  int16_t r = static_cast<int16_t>(index % kRingSize);
  return r < 0 ? static_cast<int16_t>(r + kRingSize) : r;
}

int16_t RingNext(int16_t index) { return static_cast<int16_t>((RingIndex(index) + 1) % kRingSize); }

}  // namespace

void WHOSON_DAT::Open() {
  char path[kDosPathSize];
  DATAFILE<WHOSONDATA>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\WHOSON.DAT"));
}

// There is no record below 1; the lock flag must not be left set for a read that the
// record layer refuses. A node past the end of the file reads as an empty ring.
static bool HasRecord(int16_t node) { return node >= 1; }

int16_t WHOSON_DAT::kbhit(int16_t node) {
  if (!HasRecord(node)) return 0;
  Read(node);
  return RingIndex(Data.CharHead) != RingIndex(Data.CharTail) ? 1 : 0;
}

int16_t WHOSON_DAT::getch(int16_t node) {
  if (kbhit(node) == 0) return -1;
  TBLeaveLocked = 1;
  Read(node);
  // Another process may have taken the character between the look and the locked read;
  // the record still goes back, to release the lock.
  int16_t c = -1;
  if (RingIndex(Data.CharHead) != RingIndex(Data.CharTail)) {
    c = Data.CharBuffer[RingIndex(Data.CharTail)];
    Data.CharTail = RingNext(Data.CharTail);
  }
  std::memset(Data.Reserved, 0, sizeof Data.Reserved);
  Write(node);
  return c;
}

void WHOSON_DAT::putch(int16_t node, int16_t c) {
  if (!HasRecord(node)) return;
  TBLeaveLocked = 1;
  Read(node);
  Data.CharBuffer[RingIndex(Data.CharHead)] = static_cast<uint8_t>(c & 0xFF);
  Data.CharHead = RingNext(Data.CharHead);
  std::memset(Data.Reserved, 0, sizeof Data.Reserved);
  Write(node);
}

void WHOSON_DAT::puts(int16_t node, const char *s) {
  if (!HasRecord(node)) return;
  TBLeaveLocked = 1;
  Read(node);
  for (const char *p = s; *p != '\0'; ++p) {
    Data.CharBuffer[RingIndex(Data.CharHead)] = static_cast<uint8_t>(*p);
    Data.CharHead = RingNext(Data.CharHead);
  }
  std::memset(Data.Reserved, 0, sizeof Data.Reserved);
  Write(node);
}
