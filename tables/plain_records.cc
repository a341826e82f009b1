#include "tables/plain_records.h"

#include <algorithm>
#include <cstring>

namespace tables {
namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;

}  // namespace

void PlainRecords::Reset(size_t record_length) {
  record_length_ = record_length;
  per_block_ = std::max<size_t>(1, kBlockBytes / record_length);
  count_ = 0;
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
}

void PlainRecords::Append(const char* record) {
  // The block is made before the count grows: records cut short by running
  // out of memory hold no half-appended one.
  if (count_ % per_block_ == 0) blocks_.push_back(std::make_unique_for_overwrite<char[]>(per_block_ * record_length_));
  std::memcpy(At(count_), record, record_length_);
  ++count_;
}

void PlainRecords::Retain(const std::function<bool(size_t)>& keep) {
  // Each kept record moves to the front, never past a record still to be
  // looked at.
  size_t kept = 0;
  for (size_t i = 0; i < count_; ++i) {
    if (!keep(i)) continue;
    if (kept != i) std::memcpy(At(kept), At(i), record_length_);
    ++kept;
  }
  count_ = kept;
  blocks_.resize((kept + per_block_ - 1) / per_block_);
}

bool PlainRecords::ForEachBatch(const std::function<bool(const char* data, size_t bytes)>& out) const {
  for (size_t first = 0; first < count_; first += per_block_) {
    const size_t n = std::min(per_block_, count_ - first);
    if (!out(At(first), n * record_length_)) return false;
  }
  return true;
}

}  // namespace tables
