// The records of an open table, held in memory: compact (compact_records.h),
// a fraction of their size, with the records in use decoded
// (record_cache.h). Everything a table does with its records goes through
// here.
#ifndef TABLES_RECORD_STORE_H_
#define TABLES_RECORD_STORE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "tables/compact_records.h"
#include "tables/record_cache.h"

namespace tables {

class RecordStore {
 public:
  // The most bytes of a block of encodings that TakeEncodings takes.
  static constexpr size_t kMaxTakenBytes = CompactRecords::kChunkBytes;

  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Drops every record; later records have `record_length` bytes.
  // REQUIRES: record_length > 0.
  void Reset(size_t record_length);

  size_t size() const { return records_.size(); }

  // The whole record (flag first). The pointer lasts until a Get of another
  // record or any change of the store. REQUIRES: index < size().
  const char* Get(size_t index) const { return cache_.Get(index); }
  // The same, for changing the record in place (its flag changes by
  // SetFlag); the change is kept. The pointer lasts until the next change
  // of another record.
  char* Mutable(size_t index) { return cache_.Mutable(index); }
  // The `bytes` bytes of the record from `offset`: where the store holds
  // the record decoded, or else decoded alone into `scratch` (room for
  // `bytes`), no further than they reach. The pointer lasts as Get's does.
  // REQUIRES: index < size(), offset + bytes <= the record length.
  const char* Part(size_t index, size_t offset, size_t bytes, char* scratch) const;

  char Flag(size_t index) const { return records_.Flag(index); }
  void SetFlag(size_t index, char flag);
  // Asks for the memory of record `index` to be brought near.
  void Prefetch(size_t index) const { records_.Prefetch(index); }

  // Makes room for `count` records in all.
  void ReserveRecords(size_t count) { records_.ReserveRecords(count); }
  // Appends a copy of `record` (flag first).
  void Append(const char* record) { cache_.Append(record); }

  // Records may also come encoded (record_codec.h) away from the store, in
  // a block that the store takes over whole: its first `used` bytes hold
  // the bodies' encodings among other bytes. Each record is then appended
  // as its flag and the place of its encoding there; a record given the
  // same place as the record before shares its encoding.
  // REQUIRES: used <= kMaxTakenBytes.
  using EncodingsAt = CompactRecords::EncodingsAt;
  EncodingsAt TakeEncodings(std::unique_ptr<char[]>& block, size_t used);
  void AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes);

  // Keeps the records for which `keep(index)` is true, in their order.
  void Retain(const std::function<bool(size_t)>& keep);

  // Hands every record, in order, to `out` in batches of whole records laid
  // end to end; stops and returns false when `out` does.
  bool ForEachBatch(const std::function<bool(const char* data, size_t bytes)>& out) const;

 private:
  size_t record_length_ = 1;
  CompactRecords records_;
  RecordCache cache_{records_};
};

}  // namespace tables

#endif  // TABLES_RECORD_STORE_H_
