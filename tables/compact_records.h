// The records of a table in their compact form: each record is an entry of
// 8 bytes, its deletion flag and the place of its body's encoding
// (record_codec.h), and the encodings lie end to end in chunks. Fixed-width
// records are mostly padding, so a large table takes a fraction of its
// file's size. A record all blank after its flag has no encoding, and
// records in a row with the same body share one.
//
// Encodings are made here from whole records (Store), or away from the
// table, by the import's reading threads, in blocks that become chunks as
// they are (Take): the records that the import appends are never copied.
#ifndef TABLES_COMPACT_RECORDS_H_
#define TABLES_COMPACT_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tables {

class CompactRecords {
 public:
  // The most bytes of a chunk, and so of a block that Take takes: an
  // entry's offset reaches every byte of one.
  static constexpr size_t kChunkBytes = size_t{1} << 20;

  CompactRecords() = default;
  CompactRecords(const CompactRecords&) = delete;
  CompactRecords& operator=(const CompactRecords&) = delete;

  // Drops every record and gives back their memory; later records have
  // `record_length` bytes. REQUIRES: record_length > 0.
  void Reset(size_t record_length);

  size_t size() const { return entries_.size(); }
  // The memory that the chunks take.
  size_t chunk_bytes() const;

  char Flag(size_t index) const { return static_cast<char>(entries_[index].flag); }
  void SetFlag(size_t index, char flag) { entries_[index].flag = static_cast<unsigned char>(flag); }
  // Asks for the memory of record `index`'s entry to be brought near.
  void Prefetch(size_t index) const;

  // Makes room for `count` entries in all.
  void ReserveRecords(size_t count) { entries_.reserve(count); }
  // Appends a record with the flag `flag` and blanks after it.
  void AppendBlank(char flag);
  // Gives record `index` the bytes of `record` (flag first). Running out of
  // memory here leaves the record as it was.
  void Store(size_t index, const char* record);

  // The whole record (flag first) into `record`.
  void Decode(size_t index, char* record) const;
  // Copies `bytes` bytes of the record from `offset` into `out`, decoding
  // no further than needed. REQUIRES: offset + bytes <= the record length.
  void Read(size_t index, size_t offset, size_t bytes, char* out) const;

  // Where the first byte of a taken block lies.
  struct EncodingsAt {
    uint32_t chunk = 0;
    uint32_t offset = 0;
  };
  // Takes over `block`, whose first `used` bytes hold encodings among other
  // bytes (its room beyond them is not used), and leaves it null.
  // REQUIRES: used <= kChunkBytes.
  EncodingsAt Take(std::unique_ptr<char[]>& block, size_t used);
  // Appends a record given as its flag and the place of its body's
  // encoding (`bytes` long) in a taken block. A record given the same place
  // as the record before shares its encoding.
  void AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes);

  // Keeps the records for which `keep(index)` is true, in their order.
  // Running out of memory here leaves the records as they were.
  void Retain(const std::function<bool(size_t)>& keep);

 private:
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
  // A chunk holds encodings up to its room: kChunkBytes for one made here,
  // the bytes in use for a taken block.
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    size_t room = 0;
  };

  static bool SamePlace(const Entry& a, const Entry& b) {
    return a.length > 0 && a.chunk == b.chunk && a.offset == b.offset && a.length == b.length;
  }
  const char* EncodingOf(const Entry& entry) const { return chunks_[entry.chunk].bytes.get() + entry.offset; }
  // Gives record `index` the place of the record before it when that holds
  // the `length` bytes at `encoding`; both are then marked shared.
  bool ShareWithPrevious(size_t index, const char* encoding, size_t length);
  // Room for `bytes` encoded bytes at the end; returns where they go (with
  // the flag and shared mark unset). REQUIRES: 0 < bytes <= kChunkBytes.
  Entry Reserve(size_t bytes);
  // Appends a chunk; past kMaxChunks, memory counts as run out.
  void AddChunk(std::unique_ptr<char[]> bytes, size_t room);

  size_t body_length_ = 0;  // the bytes of a record after its flag
  std::vector<Entry> entries_;
  // A changed record that no longer fits its old place is stored anew at
  // the end (Retain wins the room back).
  std::vector<Chunk> chunks_;
  size_t chunk_used_ = 0;      // bytes used in the last chunk
  std::vector<char> encoded_;  // a changed record's encoding on its way to its place
};

}  // namespace tables

#endif  // TABLES_COMPACT_RECORDS_H_
