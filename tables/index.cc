/*
 * An index over a table's records that keeps order_, the 1-based record numbers sorted by key with
 * ties in record order. A text key is held as an id from keys_, a pool of distinct keys padded to
 * key_length_, and a number key is held as a rounded double. Reset and SetKey fill the keys, and
 * Sort builds the order; after that, Append, UpdateKey and UpdateTextKey move single records.
 * position_of_ inverts order_ while positions_known_ holds, and every change to the order sets
 * file_pending_.
 */
#include "tables/index.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "tables/byte_order.h"
#include "tables/number.h"
#include "tables/plain_paths.h"

namespace tables {
namespace {

constexpr char kIndexMagic[] = "TVIDX001";
constexpr size_t kNumberKeyBytes = 8;

// Pieces of the file are built in one buffer of about this size: small
// enough to stay in the cache between the copy into it and the write.
constexpr size_t kFilePieceBytes = size_t{1} << 16;

char* PutUint32(char* out, uint32_t v) {
  PutLe32(out, v);
  return out + 4;
}

// Whether `key` begins with the first `n` bytes of `search`.
bool PrefixEquals(std::string_view key, std::string_view search, size_t n) {
  return std::memcmp(key.data(), search.data(), n) == 0;
}

}  // namespace

Index::Index(std::string file_name, std::string key_text, Block key_block, const Value& prototype)
    : file_name_(std::move(file_name)),
      key_text_(std::move(key_text)),
      key_block_(std::move(key_block)),
      kind_(prototype.IsNumber() ? Kind::kNumber : Kind::kText),
      key_length_(prototype.IsNumber() ? kNumberKeyBytes : prototype.Text().size()) {}

void Index::Reset(uint32_t record_count) {
  keys_.Clear();
  if (kind_ == Kind::kText) {
    // Every record starts with the id of the all-blank key, taken from the freshly emptied pool.
    key_ids_.Assign(record_count, TextKeyId(""));
  } else {
    number_keys_.assign(record_count, 0.0);
  }
  order_.resize(record_count);
  // The identity order 1..record_count is already sorted when every key is equal.
  for (uint32_t i = 0; i < record_count; ++i) order_[i] = i + 1;
  positions_known_ = false;
  file_pending_ = true;
}

void Index::AppendPadded(std::string_view key, std::string* out) const {
  // With key_length_ 5, "AB" becomes "AB   " and "ABCDEFG" becomes "ABCDE".
  const size_t kept = std::min(key.size(), key_length_);
  out->append(key.data(), kept);
  out->append(key_length_ - kept, ' ');
}

uint32_t Index::TextKeyId(std::string_view key) {
  scratch_.clear();
  AppendPadded(key, &scratch_);
  return keys_.IdOf(scratch_);
}

// Keys within half a unit of their last decimal are equal: taking them to
// their decimals makes that an exact comparison.
double Index::NumberKeyOf(const Value& key) const {
  if (!key.IsNumber() || std::isnan(key.Num().value)) return 0.0;  // NaN would break the order
  const Number& n = key.Num();
  // With 2 decimals, 3.14159 becomes 3.14. Adding 0.0 turns -0.0 into +0.0, so every zero is
  // written with the same bytes.
  return RoundHalfAway(n.value, n.integer ? 0 : n.decimals) + 0.0;
}

void Index::SetKey(uint32_t recno, const Value& key) {
  if (kind_ == Kind::kText) {
    key_ids_.Set(recno - 1, TextKeyId(key.IsText() ? std::string_view(key.Text()) : std::string_view()));
  } else {
    number_keys_[recno - 1] = NumberKeyOf(key);
  }
}

bool Index::KeyLess(uint32_t a, uint32_t b) const {
  if (kind_ == Kind::kText) {
    const int c = std::memcmp(TextKey(a).data(), TextKey(b).data(), key_length_);
    if (c != 0) return c < 0;
  } else if (NumberKey(a) != NumberKey(b)) {
    return NumberKey(a) < NumberKey(b);
  }
  // Breaking ties by record number makes the order total; Place's upper_bound relies on this to
  // put a record among equal keys by its number.
  return a < b;
}

void Index::Sort() {
  if (kind_ == Kind::kText && !PlainPathsOnly()) {
    SortTextKeys();
  } else {
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) { return KeyLess(a, b); });
  }
  positions_known_ = false;
  file_pending_ = true;
}

void Index::KnowPositions() const {
  position_of_.resize(order_.size());
  // The inverse of order_: order_ [3,1,2] gives position_of_ [1,2,0].
  for (size_t pos = 0; pos < order_.size(); ++pos) position_of_[order_[pos] - 1] = static_cast<uint32_t>(pos);
  positions_known_ = true;
}

// Text keys repeat: the distinct keys are ordered once, then the records
// are placed by the rank of their key, in record order, which is linear in
// the records.
void Index::SortTextKeys() {
  std::vector<uint32_t> ids(keys_.size());
  for (uint32_t id = 0; id < ids.size(); ++id) ids[id] = id;
  std::sort(ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) {
    return std::memcmp(keys_.Key(a).data(), keys_.Key(b).data(), key_length_) < 0;
  });
  std::vector<uint32_t> start(keys_.size() + 1, 0);
  std::vector<uint32_t> rank(keys_.size());
  for (uint32_t r = 0; r < ids.size(); ++r) rank[ids[r]] = r;
  // A counting sort: for records 1-4 with key ranks 1,0,1,0, the counts start as [0,2,2] and the
  // sums as [0,2,4]. Placing records in record order then gives order_ [2,4,1,3], with equal keys
  // in record order as KeyLess wants. order_ must already hold key_ids_.size() entries.
  for (size_t i = 0; i < key_ids_.size(); ++i) ++start[rank[key_ids_[i]] + 1];
  for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  for (uint32_t recno = 1; recno <= key_ids_.size(); ++recno) order_[start[rank[key_ids_[recno - 1]]]++] = recno;
}

void Index::Append(const Value& key) {
  const uint32_t recno = static_cast<uint32_t>(order_.size()) + 1;
  if (kind_ == Kind::kText) {
    // The slot must exist before SetKey writes at recno-1, and the key must be set before Place
    // compares it.
    key_ids_.PushBack(0);
  } else {
    number_keys_.push_back(0.0);
  }
  SetKey(recno, key);
  Place(recno);
}

void Index::Place(uint32_t recno) {
  // recno is the highest record number, so upper_bound puts it after every equal key.
  const auto it = std::upper_bound(order_.begin(), order_.end(), recno,
                                   [this](uint32_t a, uint32_t b) { return KeyLess(a, b); });
  const size_t from = static_cast<size_t>(it - order_.begin());
  order_.insert(it, recno);
  // Only positions from the insertion point onward shift, so earlier entries keep theirs.
  if (positions_known_) {
    position_of_.resize(order_.size());
    for (size_t pos = from; pos < order_.size(); ++pos) position_of_[order_[pos] - 1] = static_cast<uint32_t>(pos);
  }
  file_pending_ = true;
}

void Index::UpdateKey(uint32_t recno, const Value& key) {
  const uint32_t old_id = kind_ == Kind::kText ? key_ids_[recno - 1] : 0;
  const double old_number = kind_ == Kind::kNumber ? number_keys_[recno - 1] : 0.0;
  SetKey(recno, key);
  // A key that did not change keeps its place, which saves the erase and insert.
  if (kind_ == Kind::kText ? key_ids_[recno - 1] == old_id : number_keys_[recno - 1] == old_number) return;
  Move(recno);
}

void Index::UpdateTextKey(uint32_t recno, std::string_view key) {
  // Unlike SetKey, the key is not padded here: it is compared and pooled exactly as given.
  if (key == TextKey(recno)) return;
  key_ids_.Set(recno - 1, keys_.IdOf(key));
  Move(recno);
}

void Index::Move(uint32_t recno) {
  const size_t from = PositionOf(recno);
  order_.erase(order_.begin() + static_cast<ptrdiff_t>(from));
  // Erasing shifts every later record one place forward, so their positions are renewed before
  // Place inserts the record again.
  for (size_t pos = from; pos < order_.size(); ++pos) position_of_[order_[pos] - 1] = static_cast<uint32_t>(pos);
  Place(recno);
}

size_t Index::Seek(const Value& key) const {
  if (kind_ == Kind::kText) {
    if (!key.IsText()) return order_.size();
    const std::string& search = key.Text();
    const size_t n = std::min(search.size(), key_length_);
    // Only the first n bytes are compared, so with key_length_ 5 a search for "SMI" finds the
    // first key that begins with "SMI".
    const auto before = [&](uint32_t recno, int) { return std::memcmp(TextKey(recno).data(), search.data(), n) < 0; };
    const auto it = std::lower_bound(order_.begin(), order_.end(), 0, before);
    // order_.size() means that no key matched.
    if (it == order_.end() || !PrefixEquals(TextKey(*it), search, n)) return order_.size();
    return static_cast<size_t>(it - order_.begin());
  }
  if (!key.IsNumber()) return order_.size();
  // The search value is rounded by its own decimals, the same way each stored key was rounded by
  // its own.
  const double wanted = NumberKeyOf(key);
  const auto it = std::lower_bound(order_.begin(), order_.end(), wanted,
                                   [this](uint32_t recno, double v) { return NumberKey(recno) < v; });
  if (it == order_.end() || NumberKey(*it) != wanted) return order_.size();
  return static_cast<size_t>(it - order_.begin());
}

bool Index::Matches(size_t pos, const Value& key) const {
  const uint32_t recno = order_[pos];
  if (kind_ == Kind::kText) {
    if (!key.IsText()) return false;
    return PrefixEquals(TextKey(recno), key.Text(), std::min(key.Text().size(), key_length_));
  }
  return key.IsNumber() && NumberKey(recno) == NumberKeyOf(key);
}

// The header holds 8 magic bytes without the terminator, a 4-byte key text length, the key text, a
// kind byte ('C' or 'N'), a 4-byte key length and a 4-byte entry count. For key text "NAME" that
// is 25 bytes.
size_t Index::header_size() const { return (sizeof kIndexMagic - 1) + 4 + key_text_.size() + 1 + 4 + 4; }

// Each entry holds a 4-byte record number and the key: with a 25-byte header, key_length_ 10 and
// 1000 records, the file is 25 + 14000 bytes.
size_t Index::file_size() const { return header_size() + order_.size() * (4 + key_length_); }

bool Index::WriteFileBytes(const std::function<bool(const char*, size_t)>& put) const {
  const size_t entry_size = 4 + key_length_;
  // Room for the header and at least one entry, and for whole pieces.
  const size_t room = std::min(file_size(), std::max(kFilePieceBytes, header_size() + entry_size));
  std::unique_ptr<char[]> buffer(new char[room]);
  char* out = buffer.get();
  std::memcpy(out, kIndexMagic, sizeof kIndexMagic - 1);
  out = PutUint32(out + (sizeof kIndexMagic - 1), static_cast<uint32_t>(key_text_.size()));
  std::memcpy(out, key_text_.data(), key_text_.size());
  out += key_text_.size();
  *out++ = kind_ == Kind::kText ? 'C' : 'N';
  out = PutUint32(out, static_cast<uint32_t>(key_length_));
  out = PutUint32(out, static_cast<uint32_t>(order_.size()));
  for (const uint32_t recno : order_) {
    // The buffer is flushed when the next entry would not fit. The header shares the first piece.
    if (static_cast<size_t>(out - buffer.get()) + entry_size > room) {
      if (!put(buffer.get(), static_cast<size_t>(out - buffer.get()))) return false;
      out = buffer.get();
    }
    out = PutUint32(out, recno);
    if (kind_ == Kind::kText) {
      std::memcpy(out, TextKey(recno).data(), key_length_);
    } else {
      PutLeDouble(out, NumberKey(recno));
    }
    out += key_length_;
  }
  // The last piece, which is the header alone when there are no records.
  return put(buffer.get(), static_cast<size_t>(out - buffer.get()));
}

std::string Index::FileBytes() const {
  std::string out;
  out.reserve(file_size());
  // The callback never fails, so the whole file ends up in out.
  WriteFileBytes([&out](const char* bytes, size_t size) {
    out.append(bytes, size);
    return true;
  });
  return out;
}

}  // namespace tables
