// Numbers the distinct byte strings it is shown, 0, 1, 2, ... in order of
// first sight, and finds a string's number again: an open-addressing table
// over one arena of the strings' bytes. Journal names repeat heavily in an
// export, and both the index on names and the count of each name look up
// one name per record.
#ifndef TABLES_TEXT_ID_MAP_H_
#define TABLES_TEXT_ID_MAP_H_

#include <cstdint>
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
  // The string of a number; the view lasts until the next new string.
  std::string_view Key(uint32_t id) const {
    return std::string_view(arena_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }
  size_t size() const { return hashes_.size(); }
  void Clear();

 private:
  static uint64_t Hash(std::string_view key);
  // The slot that holds `key`, or the empty slot where it would go.
  size_t SlotOf(std::string_view key, uint64_t hash) const;
  void Grow();

  std::vector<uint32_t> slots_;    // id + 1, or 0 for an empty slot; a power of two
  std::vector<uint64_t> hashes_;   // by id
  std::vector<size_t> starts_{0};  // by id, and one past the last
  std::string arena_;
};

}  // namespace tables

#endif  // TABLES_TEXT_ID_MAP_H_
