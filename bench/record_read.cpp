// The cost of the record layer on the scans' road: every record of a 32767-user
// USERS.DAT read through DATAFILE<USERSDATA>::Read with IsShare on (lock, read, unlock)
// and Length() before each read, as the scans do, against a bare loop of 1024-byte
// preads of the same file. Reported per record, and as the ratio of the two; the same
// without locks beside it. Then the passes' road: chunks of N records each under one
// shared lock with the length asked once a chunk, for N of 1 to 1024 (how the chunk size
// was chosen), and RecordChunks with the size the passes use.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/record_chunks.h"
#include "bbsdata/users.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kUsers = 32767;

struct UsersFile {
  UsersFile() {
    std::string record(sizeof(USERSDATA), '\0');
    std::string all;
    all.reserve(record.size() * kUsers);
    for (int32_t u = 1; u <= kUsers; ++u) {
      snprintf(record.data(), 61, "User %d", u);
      all += record;
    }
    path = dir.Write("mwork/users.dat", all);
    snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s/", dir.path.c_str());
  }
  TempDir dir;
  std::string path;
};

UsersFile &File() {
  static UsersFile file;
  return file;
}

// One scan through the record layer; returns a checksum so nothing is optimised away.
int64_t ScanDataFile() {
  int64_t sum = 0;
  for (int32_t u = 1; u <= TBUsers_Dat.Length(); ++u) {
    TBUsers_Dat.Read(u);
    sum += TBUsers_Dat.Data.Name[5];
  }
  return sum;
}

int64_t ScanPread(int fd) {
  int64_t sum = 0;
  char buffer[1024];
  for (int32_t u = 1; u <= kUsers; ++u) {
    if (pread(fd, buffer, sizeof buffer, static_cast<off_t>(u - 1) * 1024) != 1024) abort();
    sum += buffer[5];
  }
  return sum;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_UsersDatScan(benchmark::State &state) {
  File();
  IsShare = static_cast<int16_t>(state.range(0));
  TBUsers_Dat.Open();
  int fd = open(File().path.c_str(), O_RDONLY | O_CLOEXEC);
  double datafile_seconds = 0, pread_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ScanDataFile());
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ScanPread(fd));
    auto t2 = std::chrono::steady_clock::now();
    datafile_seconds += Seconds(t1 - t0);
    pread_seconds += Seconds(t2 - t1);
  }
  double records = static_cast<double>(state.iterations()) * kUsers;
  state.counters["datafile_ns_per_record"] = datafile_seconds * 1e9 / records;
  state.counters["pread_ns_per_record"] = pread_seconds * 1e9 / records;
  state.counters["ratio"] = datafile_seconds / pread_seconds;
  close(fd);
  TBUsers_Dat.Close();
  IsShare = 0;
}
// Argument: IsShare. 1 is the case that matters (the door always finds the locks working);
// 0 shows what the two lock calls per record cost.
BENCHMARK(BM_UsersDatScan)->ArgName("IsShare")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every record in chunks of n: the length once a chunk, one shared lock and read each.
int64_t ScanChunks(int32_t n, std::vector<USERSDATA> &records) {
  int64_t sum = 0;
  for (int32_t first = 1; first <= TBUsers_Dat.Length(); first += n) {
    int32_t count = std::min(n, TBUsers_Dat.Length() - first + 1);
    if (!ReadChunkOnce(TBUsers_Dat.Stream, sizeof(USERSDATA), first, count, records.data())) abort();
    for (int32_t r = 0; r < count; ++r) sum += records[static_cast<size_t>(r)].Name[5];
  }
  return sum;
}

int64_t ScanRecordChunks() {
  RecordChunks<USERSDATA> chunks(TBUsers_Dat);
  int64_t sum = 0;
  for (int32_t u = 1; u <= chunks.Length(u); ++u) {
    chunks.Read(u);
    sum += TBUsers_Dat.Data.Name[5];
  }
  return sum;
}

void BM_ChunkedScan(benchmark::State &state) {
  File();
  IsShare = 1;
  TBUsers_Dat.Open();
  int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<USERSDATA> records(static_cast<size_t>(std::max(n, 1)));
  int fd = open(File().path.c_str(), O_RDONLY | O_CLOEXEC);
  double chunk_seconds = 0, pread_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(n == 0 ? ScanRecordChunks() : ScanChunks(n, records));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ScanPread(fd));
    auto t2 = std::chrono::steady_clock::now();
    chunk_seconds += Seconds(t1 - t0);
    pread_seconds += Seconds(t2 - t1);
  }
  double records_read = static_cast<double>(state.iterations()) * kUsers;
  state.counters["chunked_ns_per_record"] = chunk_seconds * 1e9 / records_read;
  state.counters["pread_ns_per_record"] = pread_seconds * 1e9 / records_read;
  state.counters["ratio"] = chunk_seconds / pread_seconds;
  close(fd);
  TBUsers_Dat.Close();
  IsShare = 0;
}
// Argument: records a chunk; 0 is RecordChunks as the passes use it (kChunkRecords).
BENCHMARK(BM_ChunkedScan)
    ->ArgName("Records")
    ->Arg(0)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
