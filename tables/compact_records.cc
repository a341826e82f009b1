#include "tables/compact_records.h"

#include <algorithm>
#include <cstring>

#include "tables/dbf_format.h"
#include "tables/memory_guard.h"
#include "tables/record_codec.h"

namespace tables {
namespace {

// A retain leaves the encodings in place unless it drops at least a chunk
// and more than one part in this many of their bytes.
constexpr uint64_t kMostlyKept = 4;

}  // namespace

void CompactRecords::Reset(size_t record_length) {
  body_length_ = record_length - 1;
  std::vector<Entry>().swap(entries_);
  std::vector<Chunk>().swap(chunks_);
  chunk_used_ = 0;
}

size_t CompactRecords::chunk_bytes() const {
  size_t bytes = 0;
  for (const Chunk& chunk : chunks_) bytes += chunk.room;
  return bytes;
}

// Out of line: an inline function whose only effect is a prefetch may be
// taken for one without effects, and its call left out.
void CompactRecords::Prefetch(size_t index) const { __builtin_prefetch(entries_.data() + index); }

void CompactRecords::AddChunk(std::unique_ptr<char[]> bytes, size_t room) {
  if (chunks_.size() == kMaxChunks) FailAllocation();
  chunks_.push_back(Chunk{std::move(bytes), room});
}

CompactRecords::Entry CompactRecords::Reserve(size_t bytes) {
  static_assert(kChunkBytes <= size_t{1} << kOffsetBits, "an entry's offset reaches every byte of a chunk");
  static_assert(MaxEncodedBytes(kMaxRecordLength - 1) < size_t{1} << kLengthBits,
                "an entry's length holds the longest encoding");
  static_assert(MaxEncodedBytes(kMaxRecordLength - 1) <= kChunkBytes, "every encoding fits a chunk");
  if (chunks_.empty() || chunk_used_ + bytes > chunks_.back().room) {
    AddChunk(std::make_unique_for_overwrite<char[]>(kChunkBytes), kChunkBytes);
    chunk_used_ = 0;
  }
  Entry room{};
  room.chunk = chunks_.size() - 1;
  room.offset = chunk_used_;
  room.length = bytes;
  chunk_used_ += bytes;
  return room;
}

bool CompactRecords::ShareWithPrevious(size_t index, const char* encoding, size_t length) {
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

void CompactRecords::AppendBlank(char flag) {
  Entry entry{};
  entry.flag = static_cast<unsigned char>(flag);
  entries_.push_back(entry);
}

// Whatever runs out of memory here does so before the record's entry
// changes.
void CompactRecords::Store(size_t index, const char* record) {
  Entry& entry = entries_[index];
  const uint64_t flag = static_cast<unsigned char>(record[0]);
  if (entry.length == 0 || entry.shared) {
    // A record without room of its own (a new or blank one, or one whose
    // encoding is shared) is encoded straight into the room at the end,
    // which then keeps only what the encoding took: nothing when it is
    // blank or the same as the record before.
    const Entry room = Reserve(MaxEncodedBytes(body_length_));
    char* const at = chunks_[room.chunk].bytes.get() + room.offset;
    const size_t n = EncodeBody(record + 1, body_length_, at);
    chunk_used_ -= room.length - n;
    entry.flag = flag;
    if (n > 0 && ShareWithPrevious(index, at, n)) {
      chunk_used_ -= n;
      return;
    }
    entry = n == 0 ? Entry{} : room;
    entry.length = n;
    entry.flag = flag;
    return;
  }
  encoded_.resize(MaxEncodedBytes(body_length_));
  size_t n = EncodeBody(record + 1, body_length_, encoded_.data());
  if (n <= entry.length) {
    // The place keeps its room, filled with tokens of no blanks, so that a
    // record whose value shrinks (even to all blank) and grows again is not
    // stored anew each time.
    std::memset(encoded_.data() + n, kFillerToken, entry.length - n);
    n = entry.length;
  } else {
    const Entry room = Reserve(n);
    entry = room;
  }
  entry.flag = flag;
  std::memcpy(chunks_[entry.chunk].bytes.get() + entry.offset, encoded_.data(), n);
}

void CompactRecords::Decode(size_t index, char* record) const {
  const Entry& entry = entries_[index];
  record[0] = static_cast<char>(entry.flag);
  if (entry.length == 0) {
    // All blank: there may be no chunk at all to point into.
    std::memset(record + 1, ' ', body_length_);
    return;
  }
  DecodeBody(EncodingOf(entry), entry.length, record + 1, body_length_);
}

void CompactRecords::Read(size_t index, size_t offset, size_t bytes, char* out) const {
  const Entry& entry = entries_[index];
  if (bytes == 0) return;
  if (offset == 0) {
    *out++ = static_cast<char>(entry.flag);
    --bytes;
  } else {
    --offset;
  }
  if (entry.length == 0) {
    std::memset(out, ' ', bytes);
  } else {
    DecodeBodyPart(EncodingOf(entry), entry.length, offset, bytes, out);
  }
}

CompactRecords::EncodingsAt CompactRecords::Take(std::unique_ptr<char[]>& block, size_t used) {
  if (used == 0) return {};
  AddChunk(std::move(block), used);
  chunk_used_ = used;
  return {static_cast<uint32_t>(chunks_.size() - 1), 0};
}

void CompactRecords::AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes) {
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

void CompactRecords::Retain(const std::function<bool(size_t)>& keep) {
  // Whatever needs memory comes before the first change, so that running
  // out of it leaves the records as they were.
  std::vector<bool> kept_records(entries_.size());
  size_t kept_count = 0;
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
    if (kept_records[i]) ++kept_count;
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
  const auto drop_entries = [&] {
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (kept_records[i]) entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
  };
  // When little is dropped (the heading line of an export, say), moving
  // every kept encoding would cost far more than the room it wins back:
  // the encodings stay where they are and only the records' entries go.
  if (dropped_bytes < kChunkBytes || dropped_bytes * kMostlyKept < all_bytes) {
    drop_entries();
    return;
  }
  // The kept records with an encoding, in the order their encodings lie:
  // records that share a place come together. That is record order unless
  // a changed record has moved to the end.
  std::vector<uint32_t> by_place;
  by_place.reserve(kept_count);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (kept_records[i] && entries_[i].length > 0) by_place.push_back(static_cast<uint32_t>(i));
  }
  const auto place_less = [this](uint32_t a, uint32_t b) {
    const Entry& x = entries_[a];
    const Entry& y = entries_[b];
    return x.chunk != y.chunk ? x.chunk < y.chunk : x.offset < y.offset;
  };
  if (!std::is_sorted(by_place.begin(), by_place.end(), place_less)) {
    std::sort(by_place.begin(), by_place.end(), place_less);
  }
  // From here nothing allocates until the entries shrink. The encodings
  // slide towards the front in the order they lie, each chunk filled up to
  // its room: an encoding never moves past its old place, since it fitted
  // there, so none is written over before it has moved.
  size_t chunk = 0;
  size_t offset = 0;
  Entry last_old{};
  Entry last_new{};
  for (const uint32_t i : by_place) {
    Entry& entry = entries_[i];
    const Entry old = entry;
    if (SamePlace(old, last_old)) {
      entry.chunk = last_new.chunk;
      entry.offset = last_new.offset;
      continue;
    }
    while (offset + old.length > chunks_[chunk].room) {
      ++chunk;
      offset = 0;
    }
    char* const target = chunks_[chunk].bytes.get() + offset;
    const char* const source = EncodingOf(old);
    if (target != source) std::memmove(target, source, old.length);
    entry.chunk = chunk;
    entry.offset = offset;
    offset += old.length;
    last_old = old;
    last_new = entry;
  }
  drop_entries();
  chunks_.resize(by_place.empty() ? 0 : chunk + 1);
  chunk_used_ = offset;
  entries_.shrink_to_fit();
}

}  // namespace tables
