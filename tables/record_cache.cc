/*
 * Keeps two decoded slots over CompactRecords: read_ mirrors a record as stored, while changed_
 * holds one whose change is not yet encoded. Mutable and Append call Store before taking changed_
 * for another record, so at most one unstored change exists. Get and Find look in changed_ first,
 * so a stale read copy never hides a pending change.
 */
#include "tables/record_cache.h"

#include <cstring>
#include <utility>

namespace tables {

void RecordCache::Reset(size_t record_length) {
  record_length_ = record_length;
  for (Slot* slot : {&read_, &changed_}) {
    slot->used = false;
    slot->bytes = std::make_unique<char[]>(record_length);
  }
}

const char* RecordCache::Get(size_t index) const {
  if (changed_.Holds(index)) return changed_.bytes.get();
  if (!read_.Holds(index)) {
    records_.Decode(index, read_.bytes.get());
    read_.index = index;
    read_.used = true;
  }
  return read_.bytes.get();
}

char* RecordCache::Mutable(size_t index) {
  if (changed_.Holds(index)) return changed_.bytes.get();
  // changed_ is about to be reused; without this an earlier change would be lost.
  Store();
  if (read_.Holds(index)) {
    // The swap reuses the decoded copy without decoding again; read_ is dropped since it would
    // soon differ from the stored record.
    std::swap(read_.bytes, changed_.bytes);
    read_.used = false;
  } else {
    records_.Decode(index, changed_.bytes.get());
  }
  changed_.index = index;
  changed_.used = true;
  return changed_.bytes.get();
}

// The record that made way is stored first, and the entry made next: a
// store cut short by running out of memory holds no half-appended record.
void RecordCache::Append(const char* record) {
  Store();
  // Only the flag byte goes in now; Store encodes the body later.
  records_.AppendBlank(record[0]);
  std::memcpy(changed_.bytes.get(), record, record_length_);
  changed_.index = records_.size() - 1;
  changed_.used = true;
}

const char* RecordCache::Find(size_t index) const {
  if (changed_.Holds(index)) return changed_.bytes.get();
  if (read_.Holds(index)) return read_.bytes.get();
  return nullptr;
}

void RecordCache::NoteFlag(size_t index, char flag) {
  if (changed_.Holds(index)) changed_.bytes[0] = flag;
  if (read_.Holds(index)) read_.bytes[0] = flag;
}

void RecordCache::Store() {
  if (!changed_.used) return;
  records_.Store(changed_.index, changed_.bytes.get());
  changed_.used = false;
}

void RecordCache::StoreAndForget() {
  Store();
  // read_ goes too, since after renumbering its index may name another record.
  read_.used = false;
}

}  // namespace tables
