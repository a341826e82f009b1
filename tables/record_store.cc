#include "tables/record_store.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tables {
namespace {

// The encoding of a record's bytes after its flag: tokens, each a byte
// 0x01-0x7F followed by that many literal bytes, or a byte 0x80-0xFF
// standing for (byte - 0x80) blanks (0x80 only pads a place's room).
constexpr unsigned kBlankRunBit = 0x80;
constexpr size_t kMaxRun = 0x7F;
// Shorter runs of blanks stay literal: a token would save nothing.
constexpr size_t kMinBlankRun = 3;
// A retain leaves the encodings in place unless it drops at least a chunk
// and more than one part in this many of their bytes.
constexpr uint64_t kMostlyKept = 4;
// The word-at-a-time search for blanks takes the first byte in memory as the
// lowest of the word.
static_assert(std::endian::native == std::endian::little);

// The most bytes an encoding of `length` bytes takes: a literal token per
// 127 bytes and one more, while every run of blanks takes fewer bytes than
// it stands for.
size_t MaxBodyBytes(size_t length) { return length + length / kMaxRun + 2; }

// The number of blanks from body[i] on, at most up to `length`.
size_t BlankRun(const char* body, size_t i, size_t length) {
  static constexpr char kBlanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  size_t end = i;
  // Padding comes in long runs: measure them 32, then 8 bytes at a time.
  while (end + 32 <= length && std::memcmp(body + end, kBlanks, 32) == 0) end += 32;
  while (end + 8 <= length && std::memcmp(body + end, kBlanks, 8) == 0) end += 8;
  while (end < length && body[end] == ' ') ++end;
  return end - i;
}

// Encodes `length` bytes into `out`, which has room for
// MaxBodyBytes(length); gives the number of bytes written.
size_t Encode(const char* body, size_t length, char* out) {
  char* const out_start = out;
  char* const out_limit = out + MaxBodyBytes(length);
  size_t i = 0;
  size_t literal_start = 0;
  auto flush_literal = [&](size_t end) {
    while (literal_start < end) {
      const size_t n = std::min(kMaxRun, end - literal_start);
      *out++ = static_cast<char>(n);
      const char* from = body + literal_start;
      if (literal_start + n + 16 <= length && out + n + 16 <= out_limit) {
        // Sixteen bytes at a time while both sides have room for the
        // overshoot: what lands past the literal is written over next, or
        // lies beyond the encoding.
        for (size_t done = 0; done < n; done += 16) std::memcpy(out + done, from + done, 16);
      } else {
        std::memcpy(out, from, n);
      }
      out += n;
      literal_start += n;
    }
  };
  constexpr uint64_t kEightBlanks = 0x2020202020202020ULL;
  constexpr uint64_t kLowBits = 0x0101010101010101ULL;
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  while (i < length) {
    // Look for the next blank eight bytes at a time: a byte of `word ^
    // blanks` is zero at a blank, and the lowest flagged byte of the
    // zero-byte test below is always a true one.
    if (i + 8 <= length) {
      uint64_t word;
      std::memcpy(&word, body + i, 8);
      const uint64_t x = word ^ kEightBlanks;
      const uint64_t zero_bytes = (x - kLowBits) & ~x & kHighBits;
      if (zero_bytes == 0) {
        i += 8;
        continue;
      }
      i += static_cast<size_t>(std::countr_zero(zero_bytes)) / 8;
    } else if (body[i] != ' ') {
      ++i;
      continue;
    }
    const size_t run = BlankRun(body, i, length);
    if (run >= kMinBlankRun) {
      flush_literal(i);
      for (size_t left = run; left > 0;) {
        const size_t n = std::min(kMaxRun, left);
        *out++ = static_cast<char>(kBlankRunBit | n);
        left -= n;
      }
      literal_start = i + run;
    }
    i += run;
  }
  flush_literal(length);
  return static_cast<size_t>(out - out_start);
}

}  // namespace

void RecordStore::Reset(size_t record_length) {
  record_length_ = record_length;
  flags_.clear();
  places_.clear();
  chunks_.clear();
  chunk_used_ = 0;
  for (Slot& slot : slots_) {
    slot.used = false;
    slot.dirty = false;
    slot.bytes = std::make_unique<char[]>(record_length);
  }
}

// Every chunk has kChunkBytes: a record's encoding is at most its length
// and a token byte per 127 bytes, well below that even at the largest
// record length.
RecordStore::Place RecordStore::Reserve(size_t bytes) const {
  if (chunks_.empty() || chunk_used_ + bytes > kChunkBytes) {
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
    chunk_used_ = 0;
  }
  Place place{static_cast<uint32_t>(chunks_.size() - 1), static_cast<uint32_t>(chunk_used_),
              static_cast<uint32_t>(bytes)};
  chunk_used_ += bytes;
  return place;
}

void RecordStore::Store(size_t index, const char* record) const {
  const size_t body = record_length_ - 1;
  Place& place = places_[index];
  if (place.length == 0) {
    // A record without a place yet (a new one) is encoded straight into the
    // room at the end, which then keeps only what the encoding took.
    Place room = Reserve(MaxBodyBytes(body));
    const size_t n = Encode(record + 1, body, chunks_[room.chunk].get() + room.offset);
    chunk_used_ -= room.length - n;
    room.length = static_cast<uint32_t>(n);
    place = n == 0 ? Place{} : room;  // a record of its flag alone takes none
    return;
  }
  encode_buffer_.resize(MaxBodyBytes(body));
  size_t n = Encode(record + 1, body, encode_buffer_.data());
  if (n == 0) {
    place = Place{};
    return;
  }
  if (n <= place.length) {
    // The place keeps its room, filled with runs of no blanks, so that a
    // record whose value shrinks and grows again is not stored anew each time.
    std::memset(encode_buffer_.data() + n, static_cast<char>(kBlankRunBit), place.length - n);
    n = place.length;
  } else {
    place = Reserve(n);
  }
  std::memcpy(chunks_[place.chunk].get() + place.offset, encode_buffer_.data(), n);
}

void RecordStore::Decode(size_t index, char* record) const {
  const Place& place = places_[index];
  record[0] = flags_[index];
  if (place.length == 0) return;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(chunks_[place.chunk].get() + place.offset);
  const unsigned char* end = in + place.length;
  char* out = record + 1;
  while (in < end) {
    const unsigned token = *in++;
    const size_t n = token & kMaxRun;
    if (token & kBlankRunBit) {
      std::memset(out, ' ', n);
    } else {
      std::memcpy(out, in, n);
      in += n;
    }
    out += n;
  }
  record[0] = flags_[index];
}

void RecordStore::Read(size_t index, size_t offset, size_t bytes, char* out) const {
  for (const Slot& slot : slots_) {
    if (slot.used && slot.index == index) {
      std::memcpy(out, slot.bytes.get() + offset, bytes);
      return;
    }
  }
  if (offset == 0 && bytes > 0) {
    *out++ = flags_[index];
    --bytes;
  } else if (offset > 0) {
    --offset;
  }
  // Walk the tokens of the bytes after the flag, copying what falls into
  // [offset, offset + bytes).
  const Place& place = places_[index];
  if (place.length == 0) return;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(chunks_[place.chunk].get() + place.offset);
  const unsigned char* end = in + place.length;
  size_t position = 0;
  const size_t stop = offset + bytes;
  while (in < end && position < stop) {
    const unsigned token = *in++;
    const size_t n = token & kMaxRun;
    const size_t from = std::max(position, offset);
    const size_t to = std::min(position + n, stop);
    if (from < to) {
      if (token & kBlankRunBit) {
        std::memset(out + (from - offset), ' ', to - from);
      } else {
        std::memcpy(out + (from - offset), in + (from - position), to - from);
      }
    }
    if (!(token & kBlankRunBit)) in += n;
    position += n;
  }
}

void RecordStore::Flush(Slot& slot) const {
  if (!slot.used || !slot.dirty) return;
  flags_[slot.index] = slot.bytes[0];
  Store(slot.index, slot.bytes.get());
  slot.dirty = false;
}

void RecordStore::FlushAll() const {
  // In record order, so that records appended in order stay in order.
  const bool second_first = slots_[1].used && (!slots_[0].used || slots_[1].index < slots_[0].index);
  Flush(slots_[second_first ? 1 : 0]);
  Flush(slots_[second_first ? 0 : 1]);
}

RecordStore::Slot& RecordStore::Load(size_t index) const {
  for (Slot& slot : slots_) {
    if (slot.used && slot.index == index) {
      slot.stamp = ++clock_;
      return slot;
    }
  }
  Slot& victim = slots_[0].stamp <= slots_[1].stamp ? slots_[0] : slots_[1];
  Flush(victim);
  Decode(index, victim.bytes.get());
  victim.index = index;
  victim.used = true;
  victim.stamp = ++clock_;
  return victim;
}

const char* RecordStore::Get(size_t index) const { return Load(index).bytes.get(); }

char* RecordStore::Mutable(size_t index) {
  Slot& slot = Load(index);
  slot.dirty = true;
  return slot.bytes.get();
}

void RecordStore::SetFlag(size_t index, char flag) {
  flags_[index] = flag;
  for (Slot& slot : slots_) {
    if (slot.used && slot.index == index) slot.bytes[0] = flag;
  }
}

void RecordStore::Append(const char* record) {
  flags_.push_back(record[0]);
  places_.push_back(Place{});
  // A new record is usually filled in next: it waits in the cache and is
  // encoded once, when it leaves.
  Slot& victim = slots_[0].stamp <= slots_[1].stamp ? slots_[0] : slots_[1];
  Flush(victim);
  std::memcpy(victim.bytes.get(), record, record_length_);
  victim.index = flags_.size() - 1;
  victim.used = true;
  victim.dirty = true;
  victim.stamp = ++clock_;
}

size_t RecordStore::MaxEncodedBytes(size_t record_length) { return MaxBodyBytes(record_length - 1); }

size_t RecordStore::EncodeRecord(const char* record, size_t record_length, char* out) {
  return Encode(record + 1, record_length - 1, out);
}

uint32_t RecordStore::AdoptChunk(std::unique_ptr<char[]> chunk, size_t used) {
  // Records waiting in the cache go first, into the chunk before, so that
  // the encodings stay in record order.
  FlushAll();
  chunks_.push_back(std::move(chunk));
  chunk_used_ = used;
  return static_cast<uint32_t>(chunks_.size() - 1);
}

void RecordStore::AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes) {
  FlushAll();
  flags_.push_back(flag);
  places_.push_back(bytes == 0 ? Place{} : Place{chunk, offset, bytes});
}

bool RecordStore::EncodingsInOrder() const {
  uint64_t end_of_last = 0;
  for (const Place& place : places_) {
    if (place.length == 0) continue;
    const uint64_t at = (static_cast<uint64_t>(place.chunk) << 32) | place.offset;
    if (at < end_of_last) return false;
    end_of_last = at + place.length;
  }
  return true;
}

void RecordStore::Retain(const std::function<bool(size_t)>& keep) {
  FlushAll();
  for (Slot& slot : slots_) slot.used = false;
  std::vector<bool> kept_records(flags_.size());
  uint64_t all_bytes = 0;
  uint64_t dropped_bytes = 0;
  for (size_t i = 0; i < flags_.size(); ++i) {
    kept_records[i] = keep(i);
    all_bytes += places_[i].length;
    if (!kept_records[i]) dropped_bytes += places_[i].length;
  }
  // When little is dropped (the heading line of an export, say), moving
  // every kept encoding would cost far more than the room it wins back:
  // the encodings stay where they are and only the records' places go.
  if (dropped_bytes < kChunkBytes || dropped_bytes * kMostlyKept < all_bytes) {
    size_t kept = 0;
    for (size_t i = 0; i < flags_.size(); ++i) {
      if (!kept_records[i]) continue;
      places_[kept] = places_[i];
      flags_[kept] = flags_[i];
      ++kept;
    }
    flags_.resize(kept);
    places_.resize(kept);
    return;
  }
  const bool in_place = EncodingsInOrder();
  // Kept encodings move, in order, towards the front. When every record
  // lies after the one before (no changed record has moved to the end), the
  // copy runs within the chunks themselves: a record never moves past its
  // old place. Otherwise it goes to fresh chunks.
  std::vector<std::unique_ptr<char[]>> old_chunks;
  if (!in_place) old_chunks = std::move(chunks_);
  uint32_t write_chunk = 0;
  size_t write_offset = 0;
  if (!in_place) {
    chunks_.clear();
    chunk_used_ = 0;
  }
  size_t kept = 0;
  for (size_t i = 0; i < flags_.size(); ++i) {
    if (!kept_records[i]) continue;
    const Place old = places_[i];
    Place place{};
    if (old.length > 0 && in_place) {
      if (write_offset + old.length > kChunkBytes) {
        ++write_chunk;
        write_offset = 0;
      }
      char* target = chunks_[write_chunk].get() + write_offset;
      const char* source = chunks_[old.chunk].get() + old.offset;
      if (target != source) std::memmove(target, source, old.length);
      place = Place{write_chunk, static_cast<uint32_t>(write_offset), old.length};
      write_offset += old.length;
    } else if (old.length > 0) {
      place = Reserve(old.length);
      std::memcpy(chunks_[place.chunk].get() + place.offset, old_chunks[old.chunk].get() + old.offset, old.length);
    }
    places_[kept] = place;
    flags_[kept] = flags_[i];
    ++kept;
  }
  if (in_place) {
    const bool any_bytes = write_chunk > 0 || write_offset > 0;
    chunks_.resize(any_bytes ? write_chunk + 1 : 0);
    chunk_used_ = any_bytes ? write_offset : 0;
  }
  flags_.resize(kept);
  places_.resize(kept);
  flags_.shrink_to_fit();
  places_.shrink_to_fit();
}

bool RecordStore::ForEachBatch(const std::function<bool(const char* data, size_t bytes)>& out) const {
  FlushAll();
  const size_t per_batch = std::max<size_t>(1, kChunkBytes / record_length_);
  std::unique_ptr<char[]> batch = std::make_unique_for_overwrite<char[]>(per_batch * record_length_);
  size_t filled = 0;
  for (size_t i = 0; i < flags_.size(); ++i) {
    Decode(i, batch.get() + filled * record_length_);
    if (++filled == per_batch) {
      if (!out(batch.get(), filled * record_length_)) return false;
      filled = 0;
    }
  }
  return filled == 0 || out(batch.get(), filled * record_length_);
}

}  // namespace tables
