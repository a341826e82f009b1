// The records of an open table, held in memory in fixed-size chunks so that
// appending never moves what is already stored and a large table needs no
// more memory than its records (no doubling buffer). Chunks also make the
// units of the few large reads and writes of the whole record area.
#ifndef TABLES_RECORD_STORE_H_
#define TABLES_RECORD_STORE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tables {

class RecordStore {
 public:
  // About this many bytes per chunk (at least one record).
  static constexpr size_t kChunkBytes = size_t{1} << 20;

  // Drops every record; later records have `record_length` bytes.
  // REQUIRES: record_length > 0.
  void Reset(size_t record_length);

  size_t size() const { return size_; }
  size_t record_length() const { return record_length_; }

  // REQUIRES: index < size().
  char* At(size_t index) { return chunks_[index / per_chunk_].get() + (index % per_chunk_) * record_length_; }
  const char* At(size_t index) const {
    return chunks_[index / per_chunk_].get() + (index % per_chunk_) * record_length_;
  }

  // Appends a copy of `record` (record_length() bytes).
  void Append(const char* record);

  // Grows to `count` records whose bytes are left for the caller to fill
  // (through Spans). REQUIRES: count >= size().
  void Grow(size_t count);

  // Keeps the records for which `keep(index)` is true, in their order, and
  // frees the chunks no longer needed.
  void Retain(const std::function<bool(size_t)>& keep);

  // The stored bytes as contiguous runs, in record order.
  struct Span {
    char* data;
    size_t bytes;
  };
  std::vector<Span> Spans() const;

 private:
  void Truncate(size_t count);

  size_t record_length_ = 1;
  size_t per_chunk_ = kChunkBytes;
  size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> chunks_;
};

}  // namespace tables

#endif  // TABLES_RECORD_STORE_H_
