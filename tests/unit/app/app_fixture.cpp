// The scanner's test bench (see app_fixture.h).
#include "tests/unit/app/app_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/state.h"
#include "app/text.h"
#include "bbsdata/datafile.h"
#include "bbsdata/farea.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/sysdat.h"
#include "door/globals.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/stdout.h"

namespace {
// StopWhenOutOfKeys is handed only the clock, so it reaches the console of the running test
// through this pointer.
FakeConsole *script = nullptr;

void StopWhenOutOfKeys(FakeClock &) {
  if (script != nullptr && script->keys.empty()) throw OutOfKeys{};
}

// Copies at most size - 1 bytes over a zeroed field, so the text is cut to fit and a zero always
// follows it: a 10-byte field keeps the first 9 characters.
void Set(char *field, size_t size, const std::string &text) {
  memset(field, 0, size);
  memcpy(field, text.data(), std::min(text.size(), size - 1));
}
// The field must be an array; with a pointer, sizeof would give the pointer's size.
#define SET(field, text) Set(field, sizeof field, text)

void WriteFile(const std::string &path, const void *data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// Overwrites one byte in place. Records count from 1: record 3 of 4-byte records at offset 2 is
// byte (3 - 1) * 4 + 2 = 10. Opening for both in and out keeps the other bytes, but needs the file
// to exist.
void PatchByte(const std::string &path, int32_t record, size_t record_size, size_t offset, uint8_t value) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>((record - 1) * record_size + offset));
  file.put(static_cast<char>(value));
}
}  // namespace

USERSDATA MakeUser(const TestUser &user) {
  USERSDATA record;
  // The record goes to disk as raw bytes, so the fields not set below, and any padding, must be
  // zero too.
  memset(&record, 0, sizeof record);
  SET(record.Name, user.name);
  SET(record.Alias, user.alias);
  SET(record.Password, user.password);
  SET(record.Address1, user.address1);
  SET(record.City, user.city);
  SET(record.ZipCode, user.zip);
  SET(record.PhoneNumber, user.phone);
  SET(record.Birthday, user.birthday);
  SET(record.ExpireDate, user.expire);
  record.SecurityLevel = user.level;
  return record;
}

AppTest::AppTest() {
  script = &console;
  clock.on_wait = StopWhenOutOfKeys;
  dir = temp.path + "/";
  std::filesystem::create_directories(dir + "MWORK");
  CopyBounded(TBNode1sMainDirectory, dir.c_str(), sizeof TBNode1sMainDirectory);
  // With both counts at zero, WriteUsers makes empty USERS.SPM and USERS.SPF files until
  // conferences or areas are written.
  TBNumberOfMessageAreas = 0;
  TBNumberOfFileAreas = 0;
  ResetDoorGlobals();
  PlatformDateTime now = clock.Now();  // the door started now: the time limit is far off
  timeonh = now.hour;
  timeonm = now.minute;
  timeons = now.second;
  UIInitialize();
  UIFill(1, 1, 25, 80, ' ', 0x07);
  UICursorMove(1, 1);
  ScreenState = ScreenSearchMenu;
  CurrentUser = 0;
  ActiveSearch = Search{};
}

// The door's state is global and outlives the fixture, so open files, the line and the output sink
// are released here, or the next test would inherit them.
AppTest::~AppTest() {
  for (ReportStream *stream : {&ReportFile, &OutputFile}) {
    if (stream->file != nullptr) fclose(stream->file);
    // A null pointer marks the stream as closed, so nothing closes it a second time.
    stream->file = nullptr;
  }
  TBUsers_Dat.Close();
  TBUsers_Spm.Close();
  TBUsers_Spf.Close();
  TDCommClose();
  ResetDoorGlobals();
  SetStdOutSink(nullptr);
  script = nullptr;
}

// Call this after WriteConferences and WriteFileAreas, whose counts size the two access files: 3
// users and 20 areas give 60 zero bytes of USERS.SPF. The files are closed while they are
// replaced, then opened on the new contents.
void AppTest::WriteUsers(const std::vector<USERSDATA> &users) {
  TBUsers_Dat.Close();
  TBUsers_Spm.Close();
  TBUsers_Spf.Close();
  WriteFile(dir + "MWORK/USERS.DAT", users.data(), users.size() * sizeof(USERSDATA));
  std::vector<uint8_t> spm(users.size() * TBNumberOfMessageAreas * sizeof(USERSSUPMESSAGES));
  WriteFile(dir + "MWORK/USERS.SPM", spm.data(), spm.size());
  std::vector<uint8_t> spf(users.size() * TBNumberOfFileAreas);
  WriteFile(dir + "MWORK/USERS.SPF", spf.data(), spf.size());
  TBUsers_Dat.Open();
  TBUsers_Spm.Open();
  TBUsers_Spf.Open();
}

void AppTest::WriteUserCount(int32_t count) {
  TBUsers_Dat.Close();
  std::string path = dir + "MWORK/USERS.DAT";
  WriteFile(path, "", 0);
  // Growing the emptied file fills it with zeros; the count is widened first so that the product
  // is not computed in 32 bits. USERS.SPM and USERS.SPF keep their old sizes.
  std::filesystem::resize_file(path, static_cast<uintmax_t>(count) * sizeof(USERSDATA));
  TBUsers_Dat.Open();
}

void AppTest::WriteConferences(int count, const std::vector<int> &private_ones) {
  std::vector<MCONFDATA> records(static_cast<size_t>(count));
  for (int c = 1; c <= count; ++c) {
    MCONFDATA &record = records[static_cast<size_t>(c - 1)];
    memset(&record, 0, sizeof record);
    SET(record.Name, "Conference " + std::to_string(c));
    for (int p : private_ones) {
      // Numbers in private_ones outside 1 to count match no record and have no effect.
      if (p == c) record.Flags[0] |= kMconfPrivate;
    }
  }
  WriteFile(dir + "MWORK/MCONF.DAT", records.data(), records.size() * sizeof(MCONFDATA));
  // WriteUsers and SetSpmFlags compute sizes and positions from this count, so changing it after
  // the users are written makes USERS.SPM disagree with it.
  TBNumberOfMessageAreas = static_cast<int16_t>(count);
}

void AppTest::WriteFileAreas(int count, const std::vector<int> &private_ones) {
  std::vector<FAREADATA> records(static_cast<size_t>(count));
  for (int a = 1; a <= count; ++a) {
    FAREADATA &record = records[static_cast<size_t>(a - 1)];
    memset(&record, 0, sizeof record);
    SET(record.Name, "File Area " + std::to_string(a));
    for (int p : private_ones) {
      if (p == a) record.Flags |= kFareaPrivate;
    }
  }
  WriteFile(dir + "MWORK/FAREA.DAT", records.data(), records.size() * sizeof(FAREADATA));
  TBNumberOfFileAreas = static_cast<int16_t>(count);
}

// Writes through its own stream instead of TBUsers_Spm, as another node would. The first flag byte
// is replaced whole, not merged with its old bits, and Queued stays as it was.
void AppTest::SetSpmFlags(int user, int conference, uint8_t flags) {
  PatchByte(dir + "MWORK/USERS.SPM",
            UsersSpmRecord(static_cast<uint16_t>(user), static_cast<int16_t>(conference), TBNumberOfMessageAreas),
            sizeof(USERSSUPMESSAGES), offsetof(USERSSUPMESSAGES, Flags), flags);
}

// The record number comes from the user, the area and the current area count: user 3, area 5 of 20
// is record (3 - 1) * 20 + 5 = 45.
void AppTest::SetSpfFlags(int user, int area, uint8_t flags) {
  PatchByte(dir + "MWORK/USERS.SPF",
            UsersSpfRecord(static_cast<uint16_t>(user), static_cast<int16_t>(area), TBNumberOfFileAreas),
            sizeof(USERSSUPFILES), 0, flags);
}

void AppTest::StartCaller() {
  // The recorded line answers that COM1 names a terminal, and stands for it.
  TDBaudRate = 38400;
  TDSerialPort = 1;
  TDFOSSIL = 1;
  SetCommDevice(1, "/dev/ttyS0");
  TDCommOpen(1);
  TDCommSetPort(38400, 8, 0, 1);
}

const Frame &AppTest::Screen() { return LocalScreen(); }

std::string AppTest::Row(int row, int first, int last) { return LocalScreen().RowText(row, first, last); }

uint8_t AppTest::Attr(int row, int column) { return LocalScreen().Attribute(row, column); }

// Searches from the oldest frame on, so text since erased from the screen is still found. The
// result points into console.presented and is no longer valid once that list is gone.
const Frame *AppTest::PresentedWith(const std::string &text) {
  for (const Frame &frame : console.presented) {
    if (frame.Text().find(text) != std::string::npos) return &frame;
  }
  return nullptr;
}
