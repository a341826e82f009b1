#include "tables/record_store.h"

#include <algorithm>
#include <cstring>

namespace tables {

void RecordStore::Reset(size_t record_length) {
  chunks_.clear();
  size_ = 0;
  record_length_ = record_length;
  per_chunk_ = std::max<size_t>(1, kChunkBytes / record_length);
}

void RecordStore::Grow(size_t count) {
  const size_t chunks_needed = (count + per_chunk_ - 1) / per_chunk_;
  while (chunks_.size() < chunks_needed) {
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(per_chunk_ * record_length_));
  }
  size_ = count;
}

void RecordStore::Append(const char* record) {
  Grow(size_ + 1);
  std::memcpy(At(size_ - 1), record, record_length_);
}

void RecordStore::Retain(const std::function<bool(size_t)>& keep) {
  size_t kept = 0;
  for (size_t i = 0; i < size_; ++i) {
    if (!keep(i)) continue;
    if (kept != i) std::memcpy(At(kept), At(i), record_length_);
    ++kept;
  }
  Truncate(kept);
}

void RecordStore::Truncate(size_t count) {
  size_ = count;
  chunks_.resize((count + per_chunk_ - 1) / per_chunk_);
}

std::vector<RecordStore::Span> RecordStore::Spans() const {
  std::vector<Span> spans;
  for (size_t c = 0; c < chunks_.size(); ++c) {
    const size_t records = std::min(per_chunk_, size_ - c * per_chunk_);
    spans.push_back(Span{chunks_[c].get(), records * record_length_});
  }
  return spans;
}

}  // namespace tables
