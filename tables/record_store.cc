#include "tables/record_store.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "tables/dbf_format.h"
#include "tables/memory_guard.h"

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
constexpr size_t MaxBodyBytes(size_t length) { return length + length / kMaxRun + 2; }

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
// MaxBodyBytes(length); gives the number of bytes written. Blanks at the
// end are left out (decoding fills up with blanks), so bytes all blank take
// none.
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
    if (i + run == length) {
      flush_literal(i);
      return static_cast<size_t>(out - out_start);
    }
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


void RecordStore::Reset(size_t record_length, size_t plain_bytes) {
  record_length_ = record_length;
  plain_limit_ = plain_bytes / record_length;
  plain_ = plain_limit_ > 0;
  plain_count_ = 0;
  plain_per_chunk_ = std::max<size_t>(1, kChunkBytes / record_length);
  std::vector<std::unique_ptr<char[]>>().swap(plain_chunks_);
  entries_.clear();
  chunks_.clear();
  chunk_used_ = 0;
  for (Slot& slot : slots_) {
    slot.used = false;
    slot.dirty = false;
    slot.bytes = std::make_unique<char[]>(record_length);
  }
}

void RecordStore::AddChunk(std::unique_ptr<char[]> chunk) const {
  if (chunks_.size() == kMaxChunks) FailAllocation();
  chunks_.push_back(std::move(chunk));
}

// Every chunk has kChunkBytes: a record's encoding is at most its length
// and a token byte per 127 bytes, well below that even at the largest
// record length.
RecordStore::Entry RecordStore::Reserve(size_t bytes) const {
  static_assert(kChunkBytes <= size_t{1} << kOffsetBits, "an entry's offset reaches every byte of a chunk");
  static_assert(MaxBodyBytes(kMaxRecordLength - 1) < size_t{1} << kLengthBits,
                "an entry's length holds the longest encoding");
  static_assert(MaxBodyBytes(kMaxRecordLength - 1) <= kChunkBytes, "every encoding fits a chunk");
  if (chunks_.empty() || chunk_used_ + bytes > kChunkBytes) {
    AddChunk(std::make_unique_for_overwrite<char[]>(kChunkBytes));
    chunk_used_ = 0;
  }
  Entry room{};
  room.chunk = chunks_.size() - 1;
  room.offset = chunk_used_;
  room.length = bytes;
  chunk_used_ += bytes;
  return room;
}

bool RecordStore::ShareWithPrevious(size_t index, const char* encoding, size_t length) const {
  if (index == 0) return false;
  Entry& previous = entries_[index - 1];
  if (previous.length != length || std::memcmp(EncodingOf(previous), encoding, length) != 0) return false;
  previous.shared = 1;
  Entry& entry = entries_[index];
  const uint64_t flag = entry.flag;
  entry = previous;
  entry.flag = flag;
  return true;
}

// Whatever runs out of memory here does so before the record's entry
// changes: a store cut short keeps every record whole.
void RecordStore::Store(size_t index, const char* record) const {
  const size_t body = record_length_ - 1;
  Entry& entry = entries_[index];
  const uint64_t flag = static_cast<unsigned char>(record[0]);
  entry.flag = flag;
  if (entry.length == 0 || entry.shared) {
    // A record without room of its own (a new or blank one, or one whose
    // encoding is shared) is encoded straight into the room at the end,
    // which then keeps only what the encoding took: nothing when it is
    // blank or the same as the record before.
    const Entry room = Reserve(MaxBodyBytes(body));
    char* const at = chunks_[room.chunk].get() + room.offset;
    const size_t n = Encode(record + 1, body, at);
    chunk_used_ -= room.length - n;
    if (n > 0 && ShareWithPrevious(index, at, n)) {
      chunk_used_ -= n;
      return;
    }
    entry = n == 0 ? Entry{} : room;
    entry.length = n;
    entry.flag = flag;
    return;
  }
  encode_buffer_.resize(MaxBodyBytes(body));
  size_t n = Encode(record + 1, body, encode_buffer_.data());
  if (n <= entry.length) {
    // The place keeps its room, filled with runs of no blanks, so that a
    // record whose value shrinks (even to all blank) and grows again is not
    // stored anew each time.
    std::memset(encode_buffer_.data() + n, static_cast<char>(kBlankRunBit), entry.length - n);
    n = entry.length;
  } else {
    entry = Reserve(n);
  }
  entry.flag = flag;
  std::memcpy(chunks_[entry.chunk].get() + entry.offset, encode_buffer_.data(), n);
}

void RecordStore::DecodeTokens(const unsigned char* in, size_t length, char* out, size_t size) {
  char* const start = out;
  const unsigned char* end = in + length;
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
  std::memset(out, ' ', size - static_cast<size_t>(out - start));
}

void RecordStore::Decode(size_t index, char* record) const {
  const Entry& entry = entries_[index];
  record[0] = static_cast<char>(entry.flag);
  if (entry.length == 0) {
    // All blank: there may be no chunk at all to point into.
    std::memset(record + 1, ' ', record_length_ - 1);
    return;
  }
  const unsigned char* in = reinterpret_cast<const unsigned char*>(EncodingOf(entry));
  DecodeTokens(in, entry.length, record + 1, record_length_ - 1);
}

void RecordStore::Read(size_t index, size_t offset, size_t bytes, char* out) const {
  if (plain_) {
    std::memcpy(out, PlainRecord(index) + offset, bytes);
    return;
  }
  for (const Slot& slot : slots_) {
    if (slot.used && slot.index == index) {
      std::memcpy(out, slot.bytes.get() + offset, bytes);
      return;
    }
  }
  const Entry& entry = entries_[index];
  if (offset == 0 && bytes > 0) {
    *out++ = static_cast<char>(entry.flag);
    --bytes;
  } else if (offset > 0) {
    --offset;
  }
  // Walk the tokens of the bytes after the flag, copying what falls into
  // [offset, offset + bytes); what they leave is blank.
  size_t position = 0;
  const size_t stop = offset + bytes;
  if (entry.length > 0) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(EncodingOf(entry));
    const unsigned char* end = in + entry.length;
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
  const size_t from = std::max(position, offset);
  if (from < stop) std::memset(out + (from - offset), ' ', stop - from);
}

void RecordStore::Flush(Slot& slot) const {
  if (!slot.used || !slot.dirty) return;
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

// Out of line: an inline function whose only effect is a prefetch may be
// taken for one without effects, and its call left out.
void RecordStore::Prefetch(size_t index) const {
  if (!plain_) __builtin_prefetch(entries_.data() + index);
}

const char* RecordStore::Get(size_t index) const { return plain_ ? PlainRecord(index) : Load(index).bytes.get(); }

char* RecordStore::Mutable(size_t index) {
  if (plain_) return PlainRecord(index);
  Slot& slot = Load(index);
  slot.dirty = true;
  return slot.bytes.get();
}

void RecordStore::SetFlag(size_t index, char flag) {
  if (plain_) {
    PlainRecord(index)[0] = flag;
    return;
  }
  entries_[index].flag = static_cast<unsigned char>(flag);
  for (Slot& slot : slots_) {
    if (slot.used && slot.index == index) slot.bytes[0] = flag;
  }
}

void RecordStore::ReserveRecords(size_t count) {
  if (plain_ && count > plain_limit_) LeavePlain();
  if (plain_) {
    plain_chunks_.reserve((count + plain_per_chunk_ - 1) / plain_per_chunk_);
  } else {
    entries_.reserve(count);
  }
}

void RecordStore::Append(const char* record) {
  if (plain_ && plain_count_ == plain_limit_) LeavePlain();
  if (plain_) {
    // The chunk is made before the count grows: a store cut short by
    // running out of memory holds no half-appended record.
    if (plain_count_ % plain_per_chunk_ == 0) {
      plain_chunks_.push_back(std::make_unique_for_overwrite<char[]>(plain_per_chunk_ * record_length_));
    }
    std::memcpy(PlainRecord(plain_count_), record, record_length_);
    ++plain_count_;
    return;
  }
  // A new record is usually filled in next: it waits in the cache and is
  // encoded once, when it leaves. The record that makes way for it is
  // stored first, so that a store cut short holds no half-appended record.
  Slot& victim = slots_[0].stamp <= slots_[1].stamp ? slots_[0] : slots_[1];
  Flush(victim);
  Entry entry{};
  entry.flag = static_cast<unsigned char>(record[0]);
  entries_.push_back(entry);
  std::memcpy(victim.bytes.get(), record, record_length_);
  victim.index = entries_.size() - 1;
  victim.used = true;
  victim.dirty = true;
  victim.stamp = ++clock_;
}

size_t RecordStore::MaxEncodedBytes(size_t record_length) { return MaxBodyBytes(record_length - 1); }

size_t RecordStore::EncodeRecord(const char* record, size_t record_length, char* out) {
  return Encode(record + 1, record_length - 1, out);
}

// The encodings are made beside the plain records, which stay the store's
// until all are made: running out of memory on the way leaves them whole.
void RecordStore::LeavePlain() {
  if (!plain_) return;
  entries_.reserve(plain_count_);
  for (size_t i = 0; i < plain_count_; ++i) {
    entries_.push_back(Entry{});
    Store(i, PlainRecord(i));
  }
  plain_ = false;
  plain_count_ = 0;
  std::vector<std::unique_ptr<char[]>>().swap(plain_chunks_);
}

RecordStore::EncodingsAt RecordStore::TakeEncodings(std::unique_ptr<char[]>& chunk, size_t used) {
  LeavePlain();
  // Records waiting in the cache go first, so that the encodings stay in
  // record order.
  FlushAll();
  if (used == 0) return {};
  // A chunk little used (records mostly blank or the same) is copied: taken
  // whole, its room would stay unused.
  if (!chunks_.empty() && chunk_used_ + used <= kChunkBytes) {
    const EncodingsAt at{static_cast<uint32_t>(chunks_.size() - 1), static_cast<uint32_t>(chunk_used_)};
    std::memcpy(chunks_.back().get() + chunk_used_, chunk.get(), used);
    chunk_used_ += used;
    return at;
  }
  AddChunk(std::move(chunk));
  chunk_used_ = used;
  return {static_cast<uint32_t>(chunks_.size() - 1), 0};
}

void RecordStore::AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes) {
  LeavePlain();
  FlushAll();
  Entry entry{};
  entry.flag = static_cast<unsigned char>(flag);
  if (bytes > 0) {
    entry.chunk = chunk;
    entry.offset = offset;
    entry.length = bytes;
  }
  entries_.push_back(entry);
  const size_t n = entries_.size();
  if (n >= 2 && SamePlace(entries_[n - 2], entries_[n - 1])) {
    entries_[n - 2].shared = 1;
    entries_[n - 1].shared = 1;
  }
}

bool RecordStore::EncodingsInOrder() const {
  uint64_t end_of_last = 0;
  Entry last{};
  for (const Entry& entry : entries_) {
    if (entry.length == 0 || SamePlace(entry, last)) continue;
    const uint64_t at = (static_cast<uint64_t>(entry.chunk) << 32) | entry.offset;
    if (at < end_of_last) return false;
    end_of_last = at + entry.length;
    last = entry;
  }
  return true;
}

namespace {

// Lays encodings out one after another from the start of the first chunk,
// going on in the next chunk where one does not fit.
class Layout {
 public:
  void Next(size_t length, size_t* chunk, size_t* offset) {
    if (offset_ + length > RecordStore::kChunkBytes) {
      ++chunk_;
      offset_ = 0;
    }
    *chunk = chunk_;
    *offset = offset_;
    offset_ += length;
    any_ = true;
  }
  size_t chunks() const { return any_ ? chunk_ + 1 : 0; }
  size_t used_in_last() const { return offset_; }

 private:
  size_t chunk_ = 0;
  size_t offset_ = 0;
  bool any_ = false;
};

}  // namespace

void RecordStore::Retain(const std::function<bool(size_t)>& keep) {
  if (plain_) {
    // Each kept record moves to the front, never past a record still to
    // be looked at.
    size_t kept = 0;
    for (size_t i = 0; i < plain_count_; ++i) {
      if (!keep(i)) continue;
      if (kept != i) std::memcpy(PlainRecord(kept), PlainRecord(i), record_length_);
      ++kept;
    }
    plain_count_ = kept;
    plain_chunks_.resize((kept + plain_per_chunk_ - 1) / plain_per_chunk_);
    return;
  }
  FlushAll();
  for (Slot& slot : slots_) slot.used = false;
  // Whatever needs memory comes before the first change, so that running
  // out of it leaves the records as they were.
  std::vector<bool> kept_records(entries_.size());
  // A shared place counts once, as dropped when none of its records is kept.
  uint64_t all_bytes = 0;
  uint64_t dropped_bytes = 0;
  Entry run{};
  bool run_kept = false;
  const auto end_run = [&] {
    all_bytes += run.length;
    if (!run_kept) dropped_bytes += run.length;
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    kept_records[i] = keep(i);
    const Entry& entry = entries_[i];
    if (entry.length == 0) continue;
    if (SamePlace(entry, run)) {
      run_kept = run_kept || kept_records[i];
      continue;
    }
    end_run();
    run = entry;
    run_kept = kept_records[i];
  }
  end_run();
  const auto compact_entries = [&](const auto& moved) {
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (kept_records[i]) entries_[kept++] = moved(entries_[i]);
    }
    entries_.resize(kept);
  };
  // When little is dropped (the heading line of an export, say), moving
  // every kept encoding would cost far more than the room it wins back:
  // the encodings stay where they are and only the records' entries go.
  if (dropped_bytes < kChunkBytes || dropped_bytes * kMostlyKept < all_bytes) {
    compact_entries([](const Entry& entry) { return entry; });
    return;
  }
  // Kept encodings move, in order, towards the front; records sharing a
  // place in a row keep sharing it. When every encoding lies after the one
  // before (no changed record has moved to the end), the copy runs within
  // the chunks themselves: an encoding never moves past its old place.
  // Otherwise it goes to fresh chunks, all made before the first copy.
  const bool in_place = EncodingsInOrder();
  std::vector<std::unique_ptr<char[]>> fresh;
  if (!in_place) {
    Layout layout;
    Entry last_old{};
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& old = entries_[i];
      if (!kept_records[i] || old.length == 0 || SamePlace(old, last_old)) continue;
      size_t chunk = 0;
      size_t offset = 0;
      layout.Next(old.length, &chunk, &offset);
      last_old = old;
    }
    const size_t needed = layout.chunks();
    if (needed > kMaxChunks) FailAllocation();
    fresh.reserve(needed);
    for (size_t c = 0; c < needed; ++c) fresh.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
  }
  // From here nothing allocates until the entries shrink.
  std::vector<std::unique_ptr<char[]>>& target_chunks = in_place ? chunks_ : fresh;
  Layout layout;
  Entry last_old{};
  Entry last_new{};
  compact_entries([&](const Entry& old) {
    if (old.length == 0) return old;
    Entry moved = old;
    if (SamePlace(old, last_old)) {
      moved = last_new;
    } else {
      size_t chunk = 0;
      size_t offset = 0;
      layout.Next(old.length, &chunk, &offset);
      char* target = target_chunks[chunk].get() + offset;
      const char* source = EncodingOf(old);
      if (target != source) std::memmove(target, source, old.length);
      moved.chunk = chunk;
      moved.offset = offset;
      last_old = old;
      last_new = moved;
    }
    moved.flag = old.flag;
    return moved;
  });
  if (in_place) {
    chunks_.resize(layout.chunks());
  } else {
    chunks_ = std::move(fresh);
  }
  chunk_used_ = layout.used_in_last();
  entries_.shrink_to_fit();
}

bool RecordStore::ForEachBatch(const std::function<bool(const char* data, size_t bytes)>& out) const {
  if (plain_) {
    for (size_t first = 0; first < plain_count_; first += plain_per_chunk_) {
      const size_t n = std::min(plain_per_chunk_, plain_count_ - first);
      if (!out(PlainRecord(first), n * record_length_)) return false;
    }
    return true;
  }
  FlushAll();
  const size_t per_batch = std::max<size_t>(1, kChunkBytes / record_length_);
  std::unique_ptr<char[]> batch = std::make_unique_for_overwrite<char[]>(per_batch * record_length_);
  size_t filled = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Decode(i, batch.get() + filled * record_length_);
    if (++filled == per_batch) {
      if (!out(batch.get(), filled * record_length_)) return false;
      filled = 0;
    }
  }
  return filled == 0 || out(batch.get(), filled * record_length_);
}

}  // namespace tables
