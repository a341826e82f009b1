// Numbers the distinct byte strings it is shown, 0, 1, 2, ... in order of
// first sight, and finds a string's number again: an open-addressing table
// over one arena of the strings' bytes. Journal names repeat heavily in an
// export, and both the index on names and the count of each name look up
// one name per record.
#ifndef TABLES_TEXT_ID_MAP_H_
#define TABLES_TEXT_ID_MAP_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

class TextIdMap {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  // The number of `key`, giving it the next number when it is new.
  uint32_t IdOf(std::string_view key);
  // The number of `key`, or kAbsent.
  uint32_t Find(std::string_view key) const;
  // The string of a number; the view lasts as long as the map (or until
  // Clear): strings never move once stored.
  std::string_view Key(uint32_t id) const { return BytesAt(entries_[id]); }
  size_t size() const { return entries_.size(); }
  // Forgets every string but keeps the memory for the strings to come: a
  // map filled again much as before touches no new memory.
  void Clear();

 private:
  // Each string lies in the arena behind a header of its number and length,
  // so that a probe finds both with the bytes it compares. Entries start at
  // multiples of 8 bytes.
  struct Header {
    uint32_t id;
    uint32_t length;
  };
  static constexpr size_t kAlign = 8;
  // The arena is addressed through windows of 64 KiB: a string's offset
  // names its window and its place in it. The arena grows by blocks of
  // whole windows, each block twice the one before, up to kMaxBlockWindows
  // windows (or as many as one long string needs); a string lies within one
  // block. A string is copied in once and never moved, so growing costs no
  // copies and touches no memory twice.
  static constexpr int kWindowShift = 16;
  static constexpr size_t kWindowBytes = size_t{1} << kWindowShift;
  static constexpr size_t kMaxBlockWindows = 64;

  static uint64_t Hash(std::string_view key);
  // The high half of a hash, as slots hold it; a slot's entry for a string
  // at `offset` in the arena, and back.
  static uint64_t Tag(uint64_t hash) { return hash & 0xFFFFFFFF00000000ULL; }
  static uint64_t SlotEntry(uint64_t hash, uint64_t offset) { return Tag(hash) | (offset / kAlign + 1); }
  static uint64_t OffsetOf(uint64_t entry) { return ((entry & 0xFFFFFFFFULL) - 1) * kAlign; }
  // A string's first slot to probe comes from the top bits of its hash,
  // which the tag keeps: the table grows without hashing any string again.
  size_t HomeSlot(uint64_t hash) const { return static_cast<size_t>(hash >> home_shift_); }
  const char* At(uint64_t offset) const {
    return windows_[offset >> kWindowShift] + (offset & (kWindowBytes - 1));
  }
  Header HeaderAt(uint64_t offset) const {
    Header header;
    std::memcpy(&header, At(offset), sizeof header);
    return header;
  }
  std::string_view BytesAt(uint64_t offset) const {
    return std::string_view(At(offset) + sizeof(Header), HeaderAt(offset).length);
  }
  // The slot that holds `key`, or the empty slot where it would go.
  size_t SlotOf(std::string_view key, uint64_t hash) const;
  // Room for `bytes` bytes (a header and its string) at the arena's end;
  // gives their offset.
  uint64_t Allocate(size_t bytes);
  void Grow();

  // Each slot holds the high half of its string's hash above the string's
  // place in the arena (in units of 8 bytes, plus 1), or 0 when empty; their
  // number is a power of two, 2^(64 - home_shift_). A probe compares the
  // halves before it looks at any string.
  std::vector<uint64_t> slots_;
  int home_shift_ = 64;
  std::vector<uint64_t> entries_;  // by number: the entry's offset in the arena
  struct ArenaBlock {
    std::unique_ptr<char[]> bytes;
    uint64_t end;  // the offset just past the block; the next block starts there
    size_t windows;
  };
  std::vector<ArenaBlock> blocks_;
  std::vector<char*> windows_;  // the arena's windows, in order, within blocks_
  size_t current_block_ = 0;    // the block that holds the offset used_
  uint64_t used_ = 0;           // the arena's bytes in use, up to the end of the last string
};

}  // namespace tables

#endif  // TABLES_TEXT_ID_MAP_H_
