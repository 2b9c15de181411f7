// The message base of one conference: Mnnnn.HDR (one header per message, ascending by
// number) and Mnnnn.TXT (the texts), the header lookups, adding a message, and the
// per-user message counters kept in step with it. Conference records are in mconf.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/datafile.h"
#include "bbsdata/fileio.h"
#include "platform/host.h"

#pragma pack(push, 1)
struct MHDRDATA {
  char From[61];
  char To[61];
  char Subject[142];
  char DateTime[31];  // MM/DD/YY HH:MM
  int32_t TextOffset;
  int32_t TextLength;  // the final NUL included
  int32_t MessageNumber;
  int32_t Unnamed307;
  int32_t FromHash;
  int32_t ToHash;
  uint8_t Flags[10];  // bits 0-7 the BBS's message attributes, 8-79 reserved
  uint8_t Reserved[695];
};
#pragma pack(pop)

static_assert(sizeof(MHDRDATA) == 1024);
static_assert(offsetof(MHDRDATA, To) == 61);
static_assert(offsetof(MHDRDATA, Subject) == 122);
static_assert(offsetof(MHDRDATA, DateTime) == 264);
static_assert(offsetof(MHDRDATA, TextOffset) == 295);
static_assert(offsetof(MHDRDATA, TextLength) == 299);
static_assert(offsetof(MHDRDATA, MessageNumber) == 303);
static_assert(offsetof(MHDRDATA, Unnamed307) == 307);
static_assert(offsetof(MHDRDATA, FromHash) == 311);
static_assert(offsetof(MHDRDATA, ToHash) == 315);
static_assert(offsetof(MHDRDATA, Flags) == 319);
static_assert(offsetof(MHDRDATA, Reserved) == 329);

void ApplyWriteRule(MHDRDATA &record);

// The header file of one conference at a time. The lookups bisect on MessageNumber and
// leave the last header read in the buffer; each answers a record index from 1, or -1.
struct MNNNN_HDR : DATAFILE<MHDRDATA> {
  void Open(int16_t conference);
  int16_t Search(int32_t number);                       // exactly that number
  int16_t GetNext(int32_t number);                      // the first numbered number or higher
  int16_t GetYourNext(int32_t toHash, int32_t number);  // ... addressed to toHash
  ~MNNNN_HDR() { Close(); }
};

extern MNNNN_HDR TBMnnnn_Hdr;

// The conference's file "M%04d." + extension under MWORK, opened for update and created
// when missing; the caller closes it. Null (after the error routine) when impossible.
FSFILE *TBOpenMnnnnTxt(int16_t conference, const char *extension);

// Adds a message to conference c, in the order the other programs sharing the message
// base rely on: the text appended to Mnnnn.TXT, the conference's HighMessageNumber
// raised, the header appended to Mnnnn.HDR, the sender's and recipient's counters, and
// SYSDAT1.DAT's message count. text is length bytes as stored: lines each ended by a CR,
// then one NUL. The new message's number, or 0 (nothing changed) when c is no
// conference of MCONF.DAT or the text file cannot be opened.
int32_t AddMessage(int16_t conference, const char *from, const char *to, const char *subject, const char *text,
                   int32_t length);

// Message counters (counters.cpp). A name that neither index knows is skipped.
// The sender's MessagesPosted and the recipient's WaitingMessages in conference, +1.
void TBUpdateFromAndTo(const char *from, const char *to, int16_t conference);
// delta added to name's WaitingMessages in conference, kept within 0..32767.
void TBAdjustWaitingMessages(const char *name, int16_t conference, int16_t delta);
// The same for every user of USERS.DAT.
void TBAdjustAllWaitingMessages(int16_t conference, int16_t delta);
