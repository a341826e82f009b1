// The compact records in use, held decoded: the record read whole last, and
// the record being changed. A change is encoded once, when another record
// is changed or appended, or when the records are needed with every change
// in place: a new record filled in field by field is encoded once, and its
// fields read meanwhile need no decoding.
#ifndef TABLES_RECORD_CACHE_H_
#define TABLES_RECORD_CACHE_H_

#include <cstddef>
#include <memory>

#include "tables/compact_records.h"

namespace tables {

class RecordCache {
 public:
  // Holds records of `records`, which must outlive the cache.
  explicit RecordCache(CompactRecords& records) : records_(records) {}
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;

  // Forgets every record held, stored or not; later records have
  // `record_length` bytes.
  void Reset(size_t record_length);

  // The whole record (flag first). The pointer lasts until a Get of another
  // record or any change. REQUIRES: index < the number of records.
  const char* Get(size_t index) const;
  // The same for changing the record in place; the change is kept. The
  // pointer lasts until the next change of another record.
  char* Mutable(size_t index);
  // Appends `record` to the records, as a blank one until it is stored.
  void Append(const char* record);
  // The bytes held for record `index`, or null when it is not held.
  const char* Find(size_t index) const;
  // Keeps what is held of record `index` in step with the flag that the
  // records give it.
  void NoteFlag(size_t index, char flag);

  // Stores the change of the record being changed, if any.
  void Store();
  // Stores it and forgets every record held: for records about to be
  // numbered again.
  void StoreAndForget();

 private:
  struct Slot {
    bool Holds(size_t i) const { return used && index == i; }
    size_t index = 0;
    bool used = false;
    std::unique_ptr<char[]> bytes;
  };

  CompactRecords& records_;
  size_t record_length_ = 0;
  mutable Slot read_;  // a decoded record, as the records hold it
  Slot changed_;       // a record with a change the records do not hold yet
};

}  // namespace tables

#endif  // TABLES_RECORD_CACHE_H_
