// An index over one table: the records ordered by a key that a block
// computes, with seek. Text keys are ordered as unsigned bytes over the key
// length fixed by the blank record; number keys by value; equal keys by
// ascending record number. The index is held in memory; its file is made
// when the index is built and receives the entries when the index is
// closed, so an index rebuilt before then is written once.
//
// Index file layout (little-endian):
//   bytes 0-7    "TVIDX001"
//   4 bytes      length of the key text, then the key text itself
//   1 byte       key kind: 'C' text, 'N' number
//   4 bytes      key length in bytes (8 for numbers: an IEEE double)
//   4 bytes      number of entries
//   entries      in index order: 4-byte record number, then the key
#ifndef TABLES_INDEX_H_
#define TABLES_INDEX_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/block.h"
#include "tables/record_ids.h"
#include "tables/text_id_map.h"
#include "tables/value.h"

namespace tables {

// Where a text key lies in a record: `length` bytes from `offset` (the
// deletion flag is byte 0), when the key block is known to give exactly
// those bytes.
struct RecordSlice {
  size_t offset = 0;
  size_t length = 0;

  // Whether the bytes [from, from + bytes) reach into the slice.
  bool Overlaps(size_t from, size_t bytes) const { return from < offset + length && offset < from + bytes; }
};

class Index {
 public:
  enum class Kind { kText, kNumber };

  // `prototype` is the key of the blank record, which fixes kind and length.
  // REQUIRES: prototype is a text or a number.
  Index(std::string file_name, std::string key_text, Block key_block, const Value& prototype);

  const std::string& file_name() const { return file_name_; }
  const std::string& key_text() const { return key_text_; }
  const Block& key_block() const { return key_block_; }
  Kind kind() const { return kind_; }
  size_t key_length() const { return key_length_; }
  size_t size() const { return order_.size(); }
  // Set by the runtime when the keys may be read from the records.
  const std::optional<RecordSlice>& record_slice() const { return record_slice_; }
  void set_record_slice(std::optional<RecordSlice> slice) { record_slice_ = slice; }

  // Makes room for the keys of records 1..record_count, all blank.
  void Reset(uint32_t record_count);
  // Sets the key of one record: a text key is cut or padded with blanks to
  // the key length; a key of the wrong kind counts as blank.
  void SetKey(uint32_t recno, const Value& key);
  // Sets the text key of one record, as SetKey would. REQUIRES: a text
  // index, and a key of key_length() bytes.
  void SetTextKey(uint32_t recno, std::string_view key) { key_ids_.Set(recno - 1, keys_.IdOf(key)); }
  // Orders the records by key, then record number.
  void Sort();
  // Adds the record after the last one with its key, in its place.
  void Append(const Value& key);
  // Gives an indexed record a new key and moves it to its place.
  void UpdateKey(uint32_t recno, const Value& key);
  // The same for a text key of key_length() bytes. REQUIRES: a text index.
  void UpdateTextKey(uint32_t recno, std::string_view key);

  // The record number at position `pos` in index order.
  uint32_t RecordAt(size_t pos) const { return order_[pos]; }
  // The position of record `recno` in index order. REQUIRES: it is indexed.
  size_t PositionOf(uint32_t recno) const {
    if (!positions_known_) KnowPositions();
    return position_of_[recno - 1];
  }

  // The first position whose key matches `key`, compared over the shorter of
  // the two for texts; size() when none matches.
  size_t Seek(const Value& key) const;
  // Whether the key at position `pos` matches `key` as Seek compares.
  bool Matches(size_t pos, const Value& key) const;

  // The bytes of the index file, handed to `put` in consecutive pieces of
  // at most about 64 KiB, all built in one buffer; stops when `put`
  // returns false, and gives whether all were taken.
  bool WriteFileBytes(const std::function<bool(const char* bytes, size_t size)>& put) const;
  // The same bytes as one string.
  std::string FileBytes() const;
  size_t file_size() const;
  // Whether the file on disk lacks the current entries.
  bool file_pending() const { return file_pending_; }

 private:
  std::string_view TextKey(uint32_t recno) const { return keys_.Key(key_ids_[recno - 1]); }
  double NumberKey(uint32_t recno) const { return number_keys_[recno - 1]; }
  bool KeyLess(uint32_t a, uint32_t b) const;  // by key, then record number
  void SortTextKeys();
  void KnowPositions() const;
  void Move(uint32_t recno);                    // to its place after its key changed
  size_t header_size() const;
  void Place(uint32_t recno);                   // inserts an unordered record
  uint32_t TextKeyId(std::string_view key);
  void AppendPadded(std::string_view key, std::string* out) const;  // cut or padded to the key length
  double NumberKeyOf(const Value& key) const;

  std::string file_name_;
  std::string key_text_;
  Block key_block_;
  Kind kind_;
  size_t key_length_;
  bool file_pending_ = true;
  // Text keys repeat a lot (one journal name on many records): each record
  // holds the id of its key, and every distinct key is stored once.
  RecordIds key_ids_;              // by record number
  TextIdMap keys_;                 // the distinct keys, by id
  std::string scratch_;
  std::optional<RecordSlice> record_slice_;
  std::vector<double> number_keys_;  // by record number
  std::vector<uint32_t> order_;
  // Where each record stands in order_, by record number. A walk along the
  // index does not need it: it is found on first need after a sort, and
  // then kept.
  mutable std::vector<uint32_t> position_of_;
  mutable bool positions_known_ = false;
};

}  // namespace tables

#endif  // TABLES_INDEX_H_
