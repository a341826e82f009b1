// The records of an open table, held in memory in a compact form: each
// record's deletion flag apart, and its other bytes with their runs of
// blanks shortened to a count. Fixed-width tables are mostly padding, so a
// large table needs a fraction of its file size. Records are read and
// changed through a small cache of whole records.
#ifndef TABLES_RECORD_STORE_H_
#define TABLES_RECORD_STORE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tables {

class RecordStore {
 public:
  // Bytes per chunk of encoded records.
  static constexpr size_t kChunkBytes = size_t{1} << 20;

  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Drops every record; later records have `record_length` bytes.
  // REQUIRES: record_length > 0.
  void Reset(size_t record_length);

  size_t size() const { return flags_.size(); }
  // The memory that the encodings take, in whole chunks.
  size_t encoded_bytes() const { return chunks_.size() * kChunkBytes; }
  size_t record_length() const { return record_length_; }

  // The whole record (flag first). The pointer stays valid until the second
  // later call of Get or Mutable, or any other change of the store.
  // REQUIRES: index < size().
  const char* Get(size_t index) const;
  // The same, for changing the record in place; the change is kept.
  char* Mutable(size_t index);

  // Copies `bytes` bytes of the record from `offset` into `out`, decoding no
  // further than needed and leaving the cache as it is. REQUIRES: index <
  // size(), offset + bytes <= record_length().
  void Read(size_t index, size_t offset, size_t bytes, char* out) const;

  char Flag(size_t index) const { return flags_[index]; }
  void SetFlag(size_t index, char flag);

  // Appends a copy of `record` (record_length() bytes).
  void Append(const char* record);

  // Records may also be encoded away from the store (by another thread) and
  // appended as their encoding. EncodeRecord writes the encoding of the
  // bytes after the flag of `record` (record_length bytes in all) into
  // `out`, which has room for MaxEncodedBytes(record_length), and gives its
  // size. REQUIRES: record_length > 0.
  static size_t MaxEncodedBytes(size_t record_length);
  static size_t EncodeRecord(const char* record, size_t record_length, char* out);
  // Takes `chunk` (kChunkBytes of room, the first `used` of them filled,
  // with encodings among other bytes) as the last chunk of the store, and
  // gives its number; later encodings go after `used`.
  uint32_t AdoptChunk(std::unique_ptr<char[]> chunk, size_t used);
  // Appends a record given as its flag and the place of EncodeRecord's
  // encoding of it (`bytes` long) in an adopted chunk.
  void AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes);

  // Keeps the records for which `keep(index)` is true, in their order.
  void Retain(const std::function<bool(size_t)>& keep);

  // Hands every record, in order, to `out` in batches of whole records laid
  // end to end; stops and returns false when `out` does.
  bool ForEachBatch(const std::function<bool(const char* data, size_t bytes)>& out) const;

 private:
  struct Slot {
    size_t index = 0;
    bool used = false;
    bool dirty = false;
    uint64_t stamp = 0;
    std::unique_ptr<char[]> bytes;
  };

  // Where a record's encoding starts: chunk number and offset in it.
  struct Place {
    uint32_t chunk = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
  };

  bool EncodingsInOrder() const;
  Slot& Load(size_t index) const;
  void Flush(Slot& slot) const;
  void FlushAll() const;
  void Store(size_t index, const char* record) const;
  void Decode(size_t index, char* record) const;
  // Room for `bytes` encoded bytes at the end; returns where they go.
  // REQUIRES: bytes <= kChunkBytes.
  Place Reserve(size_t bytes) const;

  size_t record_length_ = 1;
  mutable std::vector<char> flags_;
  // The encodings are held in chunks; a changed record that no longer fits
  // its old place is stored anew at the end (Retain reclaims the space).
  mutable std::vector<Place> places_;
  mutable std::vector<std::unique_ptr<char[]>> chunks_;
  mutable size_t chunk_used_ = 0;  // bytes used in the last chunk
  mutable std::string encode_buffer_;
  mutable Slot slots_[2];
  mutable uint64_t clock_ = 0;
};

}  // namespace tables

#endif  // TABLES_RECORD_STORE_H_
