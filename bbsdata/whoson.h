// WHOSON.DAT: one record per node, carrying a 1024-byte ring of characters that other
// nodes send to it; the character operations read and write a record under one lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

#pragma pack(push, 1)
struct WHOSONDATA {
  uint8_t NotInterpreted0[61];
  uint8_t CharBuffer[1024];
  uint8_t NotInterpreted1085[4];
  int16_t CharHead;  // where the next character sent is stored
  int16_t CharTail;  // the next character the node takes
  uint8_t Reserved[3003];
};
#pragma pack(pop)

static_assert(sizeof(WHOSONDATA) == 4096);
static_assert(offsetof(WHOSONDATA, CharBuffer) == 61);
static_assert(offsetof(WHOSONDATA, NotInterpreted1085) == 1085);
static_assert(offsetof(WHOSONDATA, CharHead) == 1089);
static_assert(offsetof(WHOSONDATA, CharTail) == 1091);
static_assert(offsetof(WHOSONDATA, Reserved) == 1093);

// The character operations work on an object opened with Open(); node is the record.
// Nodes are numbered from 1; a node past the end of the file has an empty ring.
struct WHOSON_DAT : DATAFILE<WHOSONDATA> {
  void Open();
  int16_t kbhit(int16_t node);          // 1 when node's ring holds an unread character
  int16_t getch(int16_t node);          // the next character 0..255, or -1 when empty
  void putch(int16_t node, int16_t c);  // appends the low 8 bits of c
  void puts(int16_t node, const char *s);
  ~WHOSON_DAT() { Close(); }
};

extern WHOSON_DAT TBWhoson_Dat;
