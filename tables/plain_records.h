// The records of a small table as they are, in blocks of whole records of
// about a megabyte each: read and changed where they lie, and never moved
// as more are appended.
#ifndef TABLES_PLAIN_RECORDS_H_
#define TABLES_PLAIN_RECORDS_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tables {

class PlainRecords {
 public:
  PlainRecords() = default;
  PlainRecords(const PlainRecords&) = delete;
  PlainRecords& operator=(const PlainRecords&) = delete;

  // Drops every record and gives back their memory; later records have
  // `record_length` bytes. REQUIRES: record_length > 0.
  void Reset(size_t record_length);

  size_t size() const { return count_; }
  const char* Get(size_t index) const { return At(index); }
  char* Mutable(size_t index) { return At(index); }

  // Appends a copy of `record`; running out of memory appends nothing.
  void Append(const char* record);
  // Keeps the records for which `keep(index)` is true, in their order.
  void Retain(const std::function<bool(size_t)>& keep);
  // Hands the records, in order, to `out` a block at a time; stops and
  // returns false when `out` does.
  bool ForEachBatch(const std::function<bool(const char* data, size_t bytes)>& out) const;

 private:
  char* At(size_t index) const { return blocks_[index / per_block_].get() + index % per_block_ * record_length_; }

  size_t record_length_ = 1;
  size_t per_block_ = 1;
  size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
};

}  // namespace tables

#endif  // TABLES_PLAIN_RECORDS_H_
