// Numbers the distinct byte strings it is shown, 0, 1, 2, ... in order of
// first sight, and finds a string's number again: an open-addressing table
// over one arena of the strings' bytes. Journal names repeat heavily in an
// export, and both the index on names and the count of each name look up
// one name per record; they look them up a batch at a time, so that the
// waits on memory of a batch's probes overlap.
#ifndef TABLES_TEXT_ID_MAP_H_
#define TABLES_TEXT_ID_MAP_H_

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

class TextIdMap {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;
  // How many keys a caller should gather for one IdsOf: enough for their
  // waits on memory to overlap; longer batches gain nothing more.
  static constexpr size_t kBatch = 32;

  // The number of `key`, giving it the next number when it is new.
  uint32_t IdOf(std::string_view key);
  // ids[i] = IdOf(keys[i]) for each key in turn; faster than one at a time.
  void IdsOf(std::span<const std::string_view> keys, uint32_t* ids);
  // The number of `key`, or kAbsent.
  uint32_t Find(std::string_view key) const;
  // The string of a number; the view lasts until the next new string.
  std::string_view Key(uint32_t id) const { return BytesAt(entries_[id]); }
  size_t size() const { return entries_.size(); }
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

  static uint64_t Hash(std::string_view key);
  // The high half of a hash, as slots hold it; a slot's entry for a string
  // at `offset` in the arena, and back.
  static uint64_t Tag(uint64_t hash) { return hash & 0xFFFFFFFF00000000ULL; }
  static uint64_t SlotEntry(uint64_t hash, uint64_t offset) { return Tag(hash) | (offset / kAlign + 1); }
  static uint64_t OffsetOf(uint64_t entry) { return ((entry & 0xFFFFFFFFULL) - 1) * kAlign; }
  uint32_t IdOf(std::string_view key, uint64_t hash);
  // Asks for the string that a probe for `hash` will compare first.
  void PrefetchString(uint64_t hash) const;
  Header HeaderAt(uint64_t offset) const {
    Header header;
    std::memcpy(&header, arena_.data() + offset, sizeof header);
    return header;
  }
  std::string_view BytesAt(uint64_t offset) const {
    return std::string_view(arena_.data() + offset + sizeof(Header), HeaderAt(offset).length);
  }
  // The slot that holds `key`, or the empty slot where it would go.
  size_t SlotOf(std::string_view key, uint64_t hash) const;
  void Grow();

  // Each slot holds the high half of its string's hash above the string's
  // place in the arena (in units of 8 bytes, plus 1), or 0 when empty; their
  // number is a power of two. A probe compares the halves before it looks
  // at any string.
  std::vector<uint64_t> slots_;
  std::vector<uint64_t> entries_;  // by number: the entry's offset in the arena
  std::string arena_;
};

// Keys gathered for one TextIdMap::IdsOf, each with the record it belongs
// to. Their bytes are copied end to end, so the keys may come from values
// that do not outlive the gathering.
class HeldKeys {
 public:
  void Hold(std::string_view key, uint32_t recno) {
    bytes_.append(key);
    ends_.push_back(bytes_.size());
    recnos_.push_back(recno);
  }
  size_t size() const { return recnos_.size(); }
  void Clear() {
    bytes_.clear();
    ends_.clear();
    recnos_.clear();
  }
  // Looks every held key up in `map`, in the order held, and calls
  // take(number, recno) for each; then holds none.
  template <typename Take>
  void Resolve(TextIdMap& map, Take take) {
    // The views are made only now: the bytes may have moved while keys came.
    views_.clear();
    size_t begin = 0;
    for (const size_t end : ends_) {
      views_.emplace_back(bytes_.data() + begin, end - begin);
      begin = end;
    }
    ids_.resize(views_.size());
    map.IdsOf(views_, ids_.data());
    for (size_t i = 0; i < ids_.size(); ++i) take(ids_[i], recnos_[i]);
    Clear();
  }

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
  std::vector<uint32_t> recnos_;
  std::vector<std::string_view> views_;
  std::vector<uint32_t> ids_;
};

}  // namespace tables

#endif  // TABLES_TEXT_ID_MAP_H_
