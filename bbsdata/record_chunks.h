// Records of a data file read ahead in chunks, for the passes that go through many in
// order (the scans and the dump, fernwick-admin's export and check). A chunk is read
// under one shared lock of its bytes, tried once without waiting, and the file's length
// is asked once a chunk. The lock lasts only for that one read: a node's lock on a record
// waits at most for one chunk being read. When another program holds a record of the
// chunk, the chunk is read record by record through the record layer's Read, with its
// waits and reports, so a busy record delays only itself.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "bbsdata/datafile.h"

// A chunk's bytes: 64 records of USERS.DAT. Per record of USERS.DAT (bench_record_read
// BM_ChunkedScan), 1 a lock cost 2030 ns, 16 160 ns, 64 61 ns, 256 34 ns, against 340 ns
// for a bare pread of each: 64 KB are read in about 4 microseconds, the longest a DOS
// node's one-record lock is refused for, and a larger chunk gains little more.
constexpr int64_t kChunkBytes = 64 * 1024;

// Records first .. first + count - 1 (all whole records of the file) into out, in one
// read under one shared lock tried once, or under the range the stream holds when that
// covers them. false, nothing to be used, when the lock was not had at once, when the
// held range covers only part of them (a lock over it would change the hold) or a read
// is to leave its lock for a write, or when the read came short.
bool ReadChunkOnce(FSFILE *stream, uint16_t size, int32_t first, int32_t count, void *out);

template <typename T>
class RecordChunks {
  static_assert(std::is_trivially_copyable_v<T>, "records are moved as bytes");

 public:
  explicit RecordChunks(DATAFILE<T> &file) : file_(file) {}
  RecordChunks(const RecordChunks &) = delete;
  RecordChunks &operator=(const RecordChunks &) = delete;

  // Nothing read before is used again.
  void Forget() { count_ = 0; }
  // The file's whole records, as asked when the chunk holding record n was read; that
  // chunk (forward from n) is read when none holds n.
  int32_t Length(int32_t n) {
    if (!Holds(n)) Load(n, true);
    return length_;
  }
  // Record n into the file's Data, as the file's Read(n) reads it (and with its result):
  // from the chunk holding it, else from a chunk read now from n on (forward) or up to n.
  bool Read(int32_t n, bool forward = true) {
    if (!Holds(n)) Load(n, forward);
    if (!Holds(n) || record_by_record_) return file_.Read(n);
    std::memcpy(static_cast<void *>(&file_.Data), &records_[static_cast<size_t>(n - first_)], sizeof(T));
    return true;
  }

 private:
  bool Holds(int32_t n) const { return count_ > 0 && n >= first_ && n - first_ < count_; }

  static constexpr int32_t kRecords = std::max<int32_t>(1, static_cast<int32_t>(kChunkBytes / sizeof(T)));

  void Load(int32_t n, bool forward) {
    count_ = 0;
    length_ = file_.Length();
    int32_t first = forward ? n : std::max(1, n - kRecords + 1);
    int32_t last = std::min(length_, forward ? n + (kRecords - 1) : n);
    if (!file_.IsOpen || first < 1 || last < first) return;  // past the end: the file's Read
    records_.resize(static_cast<size_t>(kRecords));
    first_ = first;
    count_ = last - first + 1;
    record_by_record_ = !ReadChunkOnce(file_.Stream, sizeof(T), first_, count_, records_.data());
  }

  DATAFILE<T> &file_;
  std::vector<T> records_;
  int32_t first_ = 0, count_ = 0;  // records first_ .. first_ + count_ - 1 are held
  int32_t length_ = 0;             // the file's records when they were read
  bool record_by_record_ = false;  // held only as a range: each read through the file
};
