#include "tables/record_store.h"

#include <algorithm>
#include <cstring>

namespace tables {
namespace {

// The compact records are decoded for ForEachBatch into batches of about
// this many bytes.
constexpr size_t kBatchBytes = size_t{1} << 20;

}  // namespace

void RecordStore::Reset(size_t record_length, size_t plain_bytes) {
  record_length_ = record_length;
  plain_limit_ = plain_bytes / record_length;
  plain_ = plain_limit_ > 0;
  plain_records_.Reset(record_length);
  compact_.Reset(record_length);
  cache_.Reset(record_length);
}

void RecordStore::Read(size_t index, size_t offset, size_t bytes, char* out) const {
  if (plain_) {
    std::memcpy(out, plain_records_.Get(index) + offset, bytes);
  } else if (const char* held = cache_.Find(index)) {
    std::memcpy(out, held + offset, bytes);
  } else {
    compact_.Read(index, offset, bytes, out);
  }
}

const char* RecordStore::Part(size_t index, size_t offset, size_t bytes, char* scratch) const {
  if (plain_) return plain_records_.Get(index) + offset;
  if (const char* held = cache_.Find(index)) return held + offset;
  compact_.Read(index, offset, bytes, scratch);
  return scratch;
}

void RecordStore::SetFlag(size_t index, char flag) {
  if (plain_) {
    plain_records_.Mutable(index)[0] = flag;
    return;
  }
  compact_.SetFlag(index, flag);
  cache_.NoteFlag(index, flag);
}

void RecordStore::ReserveRecords(size_t count) {
  if (plain_ && count > plain_limit_) LeavePlain();
  if (!plain_) compact_.ReserveRecords(count);
}

void RecordStore::Append(const char* record) {
  if (plain_ && plain_records_.size() == plain_limit_) LeavePlain();
  if (plain_) {
    plain_records_.Append(record);
  } else {
    cache_.Append(record);
  }
}

// The encodings are made beside the plain records, which stay the store's
// until all are made: running out of memory on the way leaves them whole,
// and a later try starts again.
void RecordStore::LeavePlain() {
  if (!plain_) return;
  compact_.Reset(record_length_);
  const size_t count = plain_records_.size();
  compact_.ReserveRecords(count);
  for (size_t i = 0; i < count; ++i) {
    const char* record = plain_records_.Get(i);
    compact_.AppendBlank(record[0]);
    compact_.Store(i, record);
  }
  plain_ = false;
  plain_records_.Reset(record_length_);
}

// A record waiting in the cache is stored first, so that the encodings lie
// in record order.
RecordStore::EncodingsAt RecordStore::TakeEncodings(std::unique_ptr<char[]>& block, size_t used) {
  LeavePlain();
  cache_.Store();
  return compact_.Take(block, used);
}

void RecordStore::AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes) {
  LeavePlain();
  cache_.Store();
  compact_.AppendEncodedAt(flag, chunk, offset, bytes);
}

void RecordStore::Retain(const std::function<bool(size_t)>& keep) {
  if (plain_) {
    plain_records_.Retain(keep);
    return;
  }
  cache_.StoreAndForget();
  compact_.Retain(keep);
}

bool RecordStore::ForEachBatch(const std::function<bool(const char* data, size_t bytes)>& out) const {
  if (plain_) return plain_records_.ForEachBatch(out);
  const size_t per_batch = std::max<size_t>(1, kBatchBytes / record_length_);
  std::unique_ptr<char[]> batch = std::make_unique_for_overwrite<char[]>(per_batch * record_length_);
  size_t filled = 0;
  for (size_t i = 0; i < compact_.size(); ++i) {
    char* const record = batch.get() + filled * record_length_;
    if (const char* held = cache_.Find(i)) {
      std::memcpy(record, held, record_length_);
    } else {
      compact_.Decode(i, record);
    }
    if (++filled == per_batch) {
      if (!out(batch.get(), filled * record_length_)) return false;
      filled = 0;
    }
  }
  return filled == 0 || out(batch.get(), filled * record_length_);
}

}  // namespace tables
