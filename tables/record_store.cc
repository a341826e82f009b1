/*
 * Puts the record cache in front of the compact records. Reads take the cache's decoded copy where
 * it holds one, and decode from the compact form otherwise. Each operation that adds encodings or
 * reorders records first has the cache store its waiting record. ForEachBatch decodes every record
 * into one reused buffer of about a megabyte.
 */
#include "tables/record_store.h"

#include <algorithm>
#include <cstring>

namespace tables {
namespace {

// The records are decoded for ForEachBatch into batches of about this many
// bytes.
constexpr size_t kBatchBytes = size_t{1} << 20;

}  // namespace

void RecordStore::Reset(size_t record_length) {
  record_length_ = record_length;
  records_.Reset(record_length);
  cache_.Reset(record_length);
}

const char* RecordStore::Part(size_t index, size_t offset, size_t bytes, char* scratch) const {
  // The cached copy is the whole record, so the part starts at `offset` in it. Read from the
  // compact form, the part lands at the start of `scratch`.
  if (const char* held = cache_.Find(index)) return held + offset;
  records_.Read(index, offset, bytes, scratch);
  return scratch;
}

void RecordStore::SetFlag(size_t index, char flag) {
  records_.SetFlag(index, flag);
  cache_.NoteFlag(index, flag);
}

// A record waiting in the cache is stored first, so that the encodings lie
// in record order.
RecordStore::EncodingsAt RecordStore::TakeEncodings(std::unique_ptr<char[]>& block, size_t used) {
  cache_.Store();
  return records_.Take(block, used);
}

void RecordStore::AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes) {
  cache_.Store();
  records_.AppendEncodedAt(flag, chunk, offset, bytes);
}

void RecordStore::Retain(const std::function<bool(size_t)>& keep) {
  cache_.StoreAndForget();
  records_.Retain(keep);
}

bool RecordStore::ForEachBatch(const std::function<bool(const char* data, size_t bytes)>& out) const {
  // For 300-byte records this gives 1048576 / 300 = 3495 records a batch, which is 1,048,500
  // bytes. A record over a megabyte still makes a batch of one.
  const size_t per_batch = std::max<size_t>(1, kBatchBytes / record_length_);
  std::unique_ptr<char[]> batch = std::make_unique_for_overwrite<char[]>(per_batch * record_length_);
  size_t filled = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    char* const record = batch.get() + filled * record_length_;
    if (const char* held = cache_.Find(i)) {
      std::memcpy(record, held, record_length_);
    } else {
      records_.Decode(i, record);
    }
    if (++filled == per_batch) {
      if (!out(batch.get(), filled * record_length_)) return false;
      filled = 0;
    }
  }
  // The last, partial batch. With no records at all, `out` is never called and the result is true.
  return filled == 0 || out(batch.get(), filled * record_length_);
}

}  // namespace tables
