// The records of an open table, held in memory in a compact form: each
// record's deletion flag apart, and its other bytes with their runs of
// blanks shortened to a count and their trailing blanks left out.
// Fixed-width tables are mostly padding, so a large table needs a fraction
// of its file size; a record all blank after its flag needs no bytes beyond
// its entry, and records in a row with the same bytes share them. Records
// are read and changed through a small cache of whole records.
//
// A small table is held plain instead: its records as they are, read and
// changed where they lie. Encoding and decoding would cost it more than the
// memory they save; a store leaves that form for good once its records
// outgrow it or it takes encodings made elsewhere.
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
  // The most bytes of records a store holds plain, unless Reset says else.
  static constexpr size_t kPlainBytes = size_t{16} << 20;

  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Drops every record; later records have `record_length` bytes. Up to
  // `plain_bytes` bytes of records are held plain (0: none).
  // REQUIRES: record_length > 0.
  void Reset(size_t record_length, size_t plain_bytes = kPlainBytes);

  size_t size() const { return plain_ ? plain_count_ : entries_.size(); }
  bool plain() const { return plain_; }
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

  // Asks for the memory of record `index`'s entry to be brought near.
  void Prefetch(size_t index) const;
  char Flag(size_t index) const { return plain_ ? PlainRecord(index)[0] : static_cast<char>(entries_[index].flag); }
  void SetFlag(size_t index, char flag);

  // Makes room for `count` records in all, so that appending them grows
  // nothing but the encodings (or the plain records).
  void ReserveRecords(size_t count);
  // Appends a copy of `record` (record_length() bytes).
  void Append(const char* record);

  // Records may also be encoded away from the store (by another thread) and
  // appended as their encoding. EncodeRecord writes the encoding of the
  // bytes after the flag of `record` (record_length bytes in all) into
  // `out`, which has room for MaxEncodedBytes(record_length), and gives its
  // size; a record all blank after its flag has an encoding of 0 bytes.
  // REQUIRES: record_length > 0.
  static size_t MaxEncodedBytes(size_t record_length);
  static size_t EncodeRecord(const char* record, size_t record_length, char* out);
  // Where the first byte of taken encodings lies in the store.
  struct EncodingsAt {
    uint32_t chunk = 0;
    uint32_t offset = 0;
  };
  // Takes the first `used` bytes of `chunk` (kChunkBytes of room), with
  // encodings among other bytes: copied behind the encodings of the last
  // chunk when they fit there, else `chunk` itself becomes the last chunk
  // (and is left empty). Later encodings go after them.
  EncodingsAt TakeEncodings(std::unique_ptr<char[]>& chunk, size_t used);
  // Appends a record given as its flag and the place of EncodeRecord's
  // encoding of it (`bytes` long) among taken encodings. A record given the
  // same place as the record before shares its encoding.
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

  // A record's flag and where its encoding lies: `length` bytes from
  // `offset` in chunk number `chunk`; a record all blank after its flag has
  // none (length 0, at 0 in chunk 0). Records in a row whose encodings are
  // the same may share one place, and all of them are then marked `shared`:
  // a shared place is never written over, so a changed record is stored anew.
  static constexpr int kLengthBits = 17;
  static constexpr int kOffsetBits = 20;
  static constexpr int kChunkBits = 17;
  static constexpr size_t kMaxChunks = size_t{1} << kChunkBits;
  struct Entry {
    uint64_t flag : 8;
    uint64_t shared : 1;
    uint64_t length : kLengthBits;
    uint64_t offset : kOffsetBits;
    uint64_t chunk : kChunkBits;
  };

  char* PlainRecord(size_t index) const {
    return plain_chunks_[index / plain_per_chunk_].get() + index % plain_per_chunk_ * record_length_;
  }
  // Encodes the plain records, and holds them so from then on.
  void LeavePlain();

  static bool SamePlace(const Entry& a, const Entry& b) {
    return a.length > 0 && a.chunk == b.chunk && a.offset == b.offset && a.length == b.length;
  }
  const char* EncodingOf(const Entry& entry) const { return chunks_[entry.chunk].get() + entry.offset; }
  // Gives record `index` the place of the record before it when that holds
  // the `length` bytes at `encoding`; both are then marked shared.
  bool ShareWithPrevious(size_t index, const char* encoding, size_t length) const;
  bool EncodingsInOrder() const;
  Slot& Load(size_t index) const;
  void Flush(Slot& slot) const;
  void FlushAll() const;
  void Store(size_t index, const char* record) const;
  void Decode(size_t index, char* record) const;
  // Decodes the tokens of `length` bytes at `in` into `out`, blanks up to
  // `size` bytes after them.
  static void DecodeTokens(const unsigned char* in, size_t length, char* out, size_t size);
  // Room for `bytes` encoded bytes at the end; returns where they go (with
  // the flag and shared mark unset). REQUIRES: 0 < bytes <= kChunkBytes.
  Entry Reserve(size_t bytes) const;
  // Appends a chunk; past kMaxChunks, memory counts as run out.
  void AddChunk(std::unique_ptr<char[]> chunk) const;

  size_t record_length_ = 1;
  // Plain records, plain_per_chunk_ to a chunk, while plain_. The encoded
  // form's members are empty then.
  bool plain_ = false;
  size_t plain_limit_ = 0;  // in records
  size_t plain_count_ = 0;
  size_t plain_per_chunk_ = 1;
  std::vector<std::unique_ptr<char[]>> plain_chunks_;
  // The encodings are held in chunks; a changed record that no longer fits
  // its old place is stored anew at the end (Retain reclaims the space).
  mutable std::vector<Entry> entries_;
  mutable std::vector<std::unique_ptr<char[]>> chunks_;
  mutable size_t chunk_used_ = 0;  // bytes used in the last chunk
  mutable std::string encode_buffer_;
  mutable Slot slots_[2];
  mutable uint64_t clock_ = 0;
};

}  // namespace tables

#endif  // TABLES_RECORD_STORE_H_
