// The user record files: USERS.DAT (one 1024-byte record per user), USERS.SPM (13 bytes
// per user and message conference) and USERS.SPF (one byte per user and file area), all
// in node 1's MWORK directory. Their layouts byte for byte, the record numbers of the two
// matrices, the write rules, and the three file classes with their global objects
// (defined in fileobjects.cpp). The name indexes over USERS.DAT are in index.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

#pragma pack(push, 1)

struct USERSDATA {
  char Name[61];   // own name; key of USERS.IDX
  char Alias[61];  // key of ALIAS.IDX
  char Password[16];
  char Address1[41];
  char Address2[41];
  char City[31];
  char State[31];
  char Country[31];
  char ZipCode[11];
  char PhoneNumber[31];  // NNN-NNN-NNNN as this system enters it
  char Birthday[9];      // NN/NN/NN
  char FirstCallDate[9];
  uint8_t NotUsed373[9];
  char ExpireDate[9];  // NN/NN/NN
  char LastCall[15];
  int16_t ExpertMode;  // 0 novice, 1 expert, 2 super expert
  int16_t SecurityLevel;
  int16_t Logons;
  int16_t TimeLeftToday;  // minutes
  uint8_t NotUsed414[4];
  int16_t Protocol;  // 0 = ask, else the protocol's key letter
  int16_t CallsToday;
  uint8_t NotUsed422[2];
  int16_t Editor;  // 0 none, 1 line, 2 full screen
  int16_t InitialChatOff;
  int16_t FilesToday;
  uint8_t NotUsed430[2];
  int32_t UploadedFiles;
  int32_t DownloadedFiles;
  int32_t UploadedKbytes;
  int32_t DownloadedKbytes;
  int32_t MessagesPosted;
  int32_t KbytesToday;
  uint8_t NotUsed456[2];
  unsigned char Flags[10];  // bits: USERS_LockedOut, USERS_DeleteUser, USERS_NoWaitingCheck
  uint8_t Reserved468[556];
};

struct USERSSUPMESSAGES {
  uint8_t NotUsed0[8];
  int16_t WaitingMessages;
  int16_t Queued;          // non-zero: queued
  unsigned char Flags[1];  // bits: SPM_PrivateAccess, SPM_CoSysop
};

struct USERSSUPFILES {
  unsigned char Flags[1];  // bit: SPF_Access
};

#pragma pack(pop)

// Bit numbers in the Flags arrays (GetBit, SetBit).
constexpr int USERS_LockedOut = 0;
constexpr int USERS_DeleteUser = 1;
constexpr int USERS_NoWaitingCheck = 7;
constexpr int SPM_PrivateAccess = 0;
constexpr int SPM_CoSysop = 1;
constexpr int SPF_Access = 0;

static_assert(sizeof(USERSDATA) == 1024);
static_assert(offsetof(USERSDATA, Name) == 0);
static_assert(offsetof(USERSDATA, Alias) == 61);
static_assert(offsetof(USERSDATA, Password) == 122);
static_assert(offsetof(USERSDATA, Address1) == 138);
static_assert(offsetof(USERSDATA, Address2) == 179);
static_assert(offsetof(USERSDATA, City) == 220);
static_assert(offsetof(USERSDATA, State) == 251);
static_assert(offsetof(USERSDATA, Country) == 282);
static_assert(offsetof(USERSDATA, ZipCode) == 313);
static_assert(offsetof(USERSDATA, PhoneNumber) == 324);
static_assert(offsetof(USERSDATA, Birthday) == 355);
static_assert(offsetof(USERSDATA, FirstCallDate) == 364);
static_assert(offsetof(USERSDATA, NotUsed373) == 373);
static_assert(offsetof(USERSDATA, ExpireDate) == 382);
static_assert(offsetof(USERSDATA, LastCall) == 391);
static_assert(offsetof(USERSDATA, ExpertMode) == 406);
static_assert(offsetof(USERSDATA, SecurityLevel) == 408);
static_assert(offsetof(USERSDATA, Logons) == 410);
static_assert(offsetof(USERSDATA, TimeLeftToday) == 412);
static_assert(offsetof(USERSDATA, NotUsed414) == 414);
static_assert(offsetof(USERSDATA, Protocol) == 418);
static_assert(offsetof(USERSDATA, CallsToday) == 420);
static_assert(offsetof(USERSDATA, NotUsed422) == 422);
static_assert(offsetof(USERSDATA, Editor) == 424);
static_assert(offsetof(USERSDATA, InitialChatOff) == 426);
static_assert(offsetof(USERSDATA, FilesToday) == 428);
static_assert(offsetof(USERSDATA, NotUsed430) == 430);
static_assert(offsetof(USERSDATA, UploadedFiles) == 432);
static_assert(offsetof(USERSDATA, DownloadedFiles) == 436);
static_assert(offsetof(USERSDATA, UploadedKbytes) == 440);
static_assert(offsetof(USERSDATA, DownloadedKbytes) == 444);
static_assert(offsetof(USERSDATA, MessagesPosted) == 448);
static_assert(offsetof(USERSDATA, KbytesToday) == 452);
static_assert(offsetof(USERSDATA, NotUsed456) == 456);
static_assert(offsetof(USERSDATA, Flags) == 458);
static_assert(offsetof(USERSDATA, Reserved468) == 468);

static_assert(sizeof(USERSSUPMESSAGES) == 13);
static_assert(offsetof(USERSSUPMESSAGES, NotUsed0) == 0);
static_assert(offsetof(USERSSUPMESSAGES, WaitingMessages) == 8);
static_assert(offsetof(USERSSUPMESSAGES, Queued) == 10);
static_assert(offsetof(USERSSUPMESSAGES, Flags) == 12);

static_assert(sizeof(USERSSUPFILES) == 1);
static_assert(offsetof(USERSSUPFILES, Flags) == 0);

// The bytes of a user record that no field names: carried through as read, or reserved
// (zero after every write). With the fields (app/user_fields.h) they cover each byte
// once, checked where the fields are listed. Of Flags, the named bits are fields, the
// bits from UsersFirstReservedFlag on reserved, the rest carried through.
struct UsersByteSpan {
  size_t offset, size;
};
#define USERS_BYTES(member) \
  { offsetof(USERSDATA, member), sizeof USERSDATA::member }
inline constexpr UsersByteSpan UsersCarriedBytes[] = {USERS_BYTES(NotUsed373), USERS_BYTES(NotUsed414),
                                                      USERS_BYTES(NotUsed422), USERS_BYTES(NotUsed430),
                                                      USERS_BYTES(NotUsed456)};
inline constexpr UsersByteSpan UsersReservedBytes[] = {USERS_BYTES(Reserved468)};
#undef USERS_BYTES
inline constexpr int UsersFirstReservedFlag = 10;

// The write rules: applied to the buffer just before every Write of a record that was
// read and changed. Reserved bits and bytes become zero; everything else stays as read.
void ApplyWriteRule(USERSDATA &record);         // Flags bits 10-79, bytes 468-1023
void ApplyWriteRule(USERSSUPMESSAGES &record);  // Flags bits 2-7
void ApplyWriteRule(USERSSUPFILES &record);     // Flags bits 1-7

// Record numbers in the matrices, in 32 bits: user numbers count as unsigned 16-bit,
// areas as signed 16-bit; conferences and areas are the counts of MCONF.DAT and FAREA.DAT
// (TBNumberOfMessageAreas, TBNumberOfFileAreas).
int32_t UsersSpmRecord(uint16_t user, int16_t conference, int16_t conferences);
int32_t UsersSpfRecord(uint16_t user, int16_t area, int16_t areas);

struct USERS_DAT : DATAFILE<USERSDATA> {
  void Open();  // TBNode1sMainDirectory + MWORK\USERS.DAT
  ~USERS_DAT() { Close(); }
};
struct USERS_SPM : DATAFILE<USERSSUPMESSAGES> {
  void Open();  // TBNode1sMainDirectory + MWORK\USERS.SPM
  ~USERS_SPM() { Close(); }
};
struct USERS_SPF : DATAFILE<USERSSUPFILES> {
  void Open();  // TBNode1sMainDirectory + MWORK\USERS.SPF
  ~USERS_SPF() { Close(); }
};

extern USERS_DAT TBUsers_Dat;
extern USERS_SPM TBUsers_Spm;
extern USERS_SPF TBUsers_Spf;

// The three user files moved onto the files their paths name by now, where another
// program renamed new ones over them (DATAFILE::FollowReplacement): where a search starts.
void FollowReplacedUserFiles();
