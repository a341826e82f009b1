/*
 * Gives each distinct byte string a dense id, counting from 0 in the order strings are first seen.
 * Each string is stored after an id-and-length header in an arena made of blocks. A 64-bit offset
 * addresses the arena, and its high bits pick a pointer in windows_. A slot table probed linearly
 * keeps one entry per string, holding a tag from the hash together with the offset, and zero marks
 * an empty slot. The table doubles so that it is never more than half full. Clear empties the ids
 * and slots but keeps the memory for reuse.
 */
#include "tables/text_id_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace tables {
namespace {

constexpr size_t kFirstSlots = 1024;
constexpr uint64_t kSeed0 = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kSeed1 = 0xD6E8FEB86659FD93ULL;
constexpr uint64_t kSeed2 = 0xA0761D6478BD642FULL;

// Both halves of the full product, folded: one multiplication mixes 16 bytes.
uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t Word(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

}  // namespace

// Each round of Fold mixes 16 bytes. The length is mixed in at the start, so keys that differ only
// in trailing zero bytes hash differently.
uint64_t TextIdMap::Hash(std::string_view key) {
  const char* p = key.data();
  size_t left = key.size();
  uint64_t h = kSeed0 ^ key.size();
  for (; left >= 16; p += 16, left -= 16) h = Fold(Word(p) ^ kSeed1, Word(p + 8) ^ h);
  // The last bytes, zero-filled; the length above tells them apart.
  char tail[16] = {};
  // A final block is always folded, even when no bytes are left over, and it is then all zeros.
  if (left > 0) std::memcpy(tail, p, left);
  h = Fold(Word(tail) ^ kSeed1, Word(tail + 8) ^ h);
  return Fold(h ^ kSeed2, h ^ kSeed0);
}

size_t TextIdMap::SlotOf(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = Tag(hash);
  // The probe ends at the slot holding the key or at the first empty slot. Since the table is kept
  // at most half full, an empty slot is always reached. The tag is compared first so that the
  // stored bytes are read only for likely matches.
  for (size_t slot = HomeSlot(hash);; slot = (slot + 1) & mask) {
    const uint64_t entry = slots_[slot];
    if (entry == 0) return slot;
    if (Tag(entry) == tag && BytesAt(OffsetOf(entry)) == key) return slot;
  }
}

uint32_t TextIdMap::Find(std::string_view key) const {
  if (slots_.empty()) return kAbsent;
  const uint64_t entry = slots_[SlotOf(key, Hash(key))];
  return entry == 0 ? kAbsent : HeaderAt(OffsetOf(entry)).id;
}

uint64_t TextIdMap::Allocate(size_t bytes) {
  // The request is rounded up to a multiple of kAlign, so every header starts aligned.
  bytes = (bytes + kAlign - 1) / kAlign * kAlign;
  // The rest of a block too short for the string stays unused.
  while (current_block_ < blocks_.size() && used_ + bytes > blocks_[current_block_].end) {
    used_ = blocks_[current_block_++].end;
  }
  if (current_block_ == blocks_.size()) {
    // The new block has twice the windows of the last one, up to kMaxBlockWindows, but always
    // enough for this request. Its end continues the offsets of earlier blocks, so offsets stay
    // unique.
    const size_t doubled = blocks_.empty() ? 1 : std::min(2 * blocks_.back().windows, kMaxBlockWindows);
    const size_t windows = std::max(doubled, (bytes + kWindowBytes - 1) / kWindowBytes);
    std::unique_ptr<char[]> block(new char[windows * kWindowBytes]);
    // Every window of the block gets its own pointer. Because the block is one piece of memory, a
    // string crossing a window edge inside it is still contiguous.
    for (size_t w = 0; w < windows; ++w) windows_.push_back(block.get() + w * kWindowBytes);
    blocks_.push_back(ArenaBlock{std::move(block), used_ + windows * kWindowBytes, windows});
  }
  const uint64_t offset = used_;
  used_ += bytes;
  return offset;
}

uint32_t TextIdMap::IdOf(std::string_view key) {
  const uint64_t hash = Hash(key);
  if (slots_.empty()) {
    slots_.assign(kFirstSlots, 0);
    // The shift is 64 minus the log2 of the slot count, which is 54 for 1024 slots; Grow lowers it
    // by one each time the table doubles.
    home_shift_ = 64 - std::countr_zero(kFirstSlots);
  }
  const size_t slot = SlotOf(key, hash);
  if (slots_[slot] != 0) return HeaderAt(OffsetOf(slots_[slot])).id;
  // A new id is the number of strings stored so far, so ids run 0, 1, 2 and so on without gaps.
  const uint32_t id = static_cast<uint32_t>(entries_.size());
  const uint64_t offset = Allocate(sizeof(Header) + key.size());
  const Header header{id, static_cast<uint32_t>(key.size())};
  char* place = windows_[offset >> kWindowShift] + (offset & (kWindowBytes - 1));
  std::memcpy(place, &header, sizeof header);
  if (!key.empty()) std::memcpy(place + sizeof header, key.data(), key.size());
  entries_.push_back(offset);
  slots_[slot] = SlotEntry(hash, offset);
  // At most half full, so that probes stay short.
  if (2 * entries_.size() > slots_.size()) Grow();
  return id;
}

void TextIdMap::Grow() {
  std::vector<uint64_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  // The shift is lowered before the entries are put back, so each home slot uses one more bit of
  // the hash.
  --home_shift_;
  const size_t mask = slots_.size() - 1;
  for (const uint64_t entry : old) {
    if (entry == 0) continue;
    // The entry is placed again using only its own bits, without reading or hashing the string
    // again.
    size_t slot = HomeSlot(entry);  // the tag holds the hash's top bits
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

void TextIdMap::Clear() {
  // Old blocks are reused starting from the first one, and ids start again at 0.
  std::fill(slots_.begin(), slots_.end(), 0);
  entries_.clear();
  current_block_ = 0;
  used_ = 0;
}

}  // namespace tables
