#include "tables/text_id_map.h"

#include <cstring>

namespace tables {
namespace {

constexpr size_t kFirstSlots = 1024;
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

}  // namespace

uint64_t TextIdMap::Hash(std::string_view key) {
  uint64_t h = key.size() * kMultiplier;
  size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, key.data() + i, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  if (i < key.size()) std::memcpy(&tail, key.data() + i, key.size() - i);
  h = (h ^ tail) * kMultiplier;
  h ^= h >> 32;
  h *= kMultiplier;
  return h ^ (h >> 29);
}

size_t TextIdMap::SlotOf(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = slots_[slot];
    if (entry == 0) return slot;
    if (hashes_[entry - 1] == hash && Key(entry - 1) == key) return slot;
  }
}

uint32_t TextIdMap::Find(std::string_view key) const {
  if (slots_.empty()) return kAbsent;
  const uint32_t entry = slots_[SlotOf(key, Hash(key))];
  return entry == 0 ? kAbsent : entry - 1;
}

uint32_t TextIdMap::IdOf(std::string_view key) {
  if (slots_.empty()) slots_.assign(kFirstSlots, 0);
  const uint64_t hash = Hash(key);
  size_t slot = SlotOf(key, hash);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  const uint32_t id = static_cast<uint32_t>(hashes_.size());
  hashes_.push_back(hash);
  arena_.append(key);
  starts_.push_back(arena_.size());
  slots_[slot] = id + 1;
  // At most half full, so that probes stay short.
  if (2 * hashes_.size() > slots_.size()) Grow();
  return id;
}

void TextIdMap::Grow() {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(old.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t entry : old) {
    if (entry == 0) continue;
    size_t slot = hashes_[entry - 1] & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

void TextIdMap::Clear() {
  slots_.clear();
  hashes_.clear();
  starts_.assign(1, 0);
  arena_.clear();
}

}  // namespace tables
