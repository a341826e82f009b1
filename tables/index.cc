#include "tables/index.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "tables/number.h"

namespace tables {
namespace {

constexpr char kIndexMagic[] = "TVIDX001";
constexpr size_t kNumberKeyBytes = 8;

void PutUint32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutDouble(std::string* out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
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
  held_.Clear();
  if (kind_ == Kind::kText) {
    key_ids_.assign(record_count, TextKeyId(""));
  } else {
    number_keys_.assign(record_count, 0.0);
  }
  order_.resize(record_count);
  for (uint32_t i = 0; i < record_count; ++i) order_[i] = i + 1;
  position_of_.assign(record_count, 0);
  file_pending_ = true;
}

void Index::AppendPadded(std::string_view key, std::string* out) const {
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
  return RoundHalfAway(n.value, n.integer ? 0 : n.decimals) + 0.0;
}

void Index::SetKey(uint32_t recno, const Value& key) {
  if (kind_ == Kind::kText) {
    key_ids_[recno - 1] = TextKeyId(key.IsText() ? std::string_view(key.Text()) : std::string_view());
  } else {
    number_keys_[recno - 1] = NumberKeyOf(key);
  }
}

void Index::HoldKey(uint32_t recno, const Value& key) {
  if (kind_ != Kind::kText) {
    SetKey(recno, key);
    return;
  }
  scratch_.clear();
  AppendPadded(key.IsText() ? std::string_view(key.Text()) : std::string_view(), &scratch_);
  held_.Hold(scratch_, recno);
}

void Index::SetHeldKeys() {
  held_.Resolve(keys_, [this](uint32_t id, uint32_t recno) { key_ids_[recno - 1] = id; });
}

bool Index::KeyLess(uint32_t a, uint32_t b) const {
  if (kind_ == Kind::kText) {
    const int c = std::memcmp(TextKey(a).data(), TextKey(b).data(), key_length_);
    if (c != 0) return c < 0;
  } else if (NumberKey(a) != NumberKey(b)) {
    return NumberKey(a) < NumberKey(b);
  }
  return a < b;
}

void Index::Sort() {
  if (kind_ == Kind::kText) {
    // Order the distinct keys once, then place the records by the rank of
    // their key, in record order: linear in the records.
    std::vector<uint32_t> ids(keys_.size());
    for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = i;
    std::sort(ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) {
      return std::memcmp(keys_.Key(a).data(), keys_.Key(b).data(), key_length_) < 0;
    });
    std::vector<uint32_t> start(keys_.size() + 1, 0);
    std::vector<uint32_t> rank(keys_.size());
    for (uint32_t r = 0; r < ids.size(); ++r) rank[ids[r]] = r;
    for (uint32_t id : key_ids_) ++start[rank[id] + 1];
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    for (uint32_t recno = 1; recno <= key_ids_.size(); ++recno) order_[start[rank[key_ids_[recno - 1]]]++] = recno;
  } else {
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) { return KeyLess(a, b); });
  }
  for (size_t pos = 0; pos < order_.size(); ++pos) position_of_[order_[pos] - 1] = static_cast<uint32_t>(pos);
  file_pending_ = true;
}

void Index::Append(const Value& key) {
  const uint32_t recno = static_cast<uint32_t>(order_.size()) + 1;
  if (kind_ == Kind::kText) {
    key_ids_.push_back(0);
  } else {
    number_keys_.push_back(0.0);
  }
  SetKey(recno, key);
  Place(recno);
}

void Index::Place(uint32_t recno) {
  const auto it = std::upper_bound(order_.begin(), order_.end(), recno,
                                   [this](uint32_t a, uint32_t b) { return KeyLess(a, b); });
  const size_t from = static_cast<size_t>(it - order_.begin());
  order_.insert(it, recno);
  position_of_.resize(order_.size());
  for (size_t pos = from; pos < order_.size(); ++pos) position_of_[order_[pos] - 1] = static_cast<uint32_t>(pos);
  file_pending_ = true;
}

void Index::UpdateKey(uint32_t recno, const Value& key) {
  const uint32_t old_id = kind_ == Kind::kText ? key_ids_[recno - 1] : 0;
  const double old_number = kind_ == Kind::kNumber ? number_keys_[recno - 1] : 0.0;
  SetKey(recno, key);
  if (kind_ == Kind::kText ? key_ids_[recno - 1] == old_id : number_keys_[recno - 1] == old_number) return;
  const size_t from = position_of_[recno - 1];
  order_.erase(order_.begin() + static_cast<ptrdiff_t>(from));
  for (size_t pos = from; pos < order_.size(); ++pos) position_of_[order_[pos] - 1] = static_cast<uint32_t>(pos);
  Place(recno);
}

size_t Index::Seek(const Value& key) const {
  if (kind_ == Kind::kText) {
    if (!key.IsText()) return order_.size();
    const std::string& search = key.Text();
    const size_t n = std::min(search.size(), key_length_);
    const auto before = [&](uint32_t recno, int) { return std::memcmp(TextKey(recno).data(), search.data(), n) < 0; };
    const auto it = std::lower_bound(order_.begin(), order_.end(), 0, before);
    if (it == order_.end() || !PrefixEquals(TextKey(*it), search, n)) return order_.size();
    return static_cast<size_t>(it - order_.begin());
  }
  if (!key.IsNumber()) return order_.size();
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

std::string Index::FileBytes() const {
  std::string out(kIndexMagic, sizeof kIndexMagic - 1);
  PutUint32(&out, static_cast<uint32_t>(key_text_.size()));
  out += key_text_;
  out += kind_ == Kind::kText ? 'C' : 'N';
  PutUint32(&out, static_cast<uint32_t>(key_length_));
  PutUint32(&out, static_cast<uint32_t>(order_.size()));
  out.reserve(out.size() + order_.size() * (4 + key_length_));
  for (uint32_t recno : order_) {
    PutUint32(&out, recno);
    if (kind_ == Kind::kText) {
      out.append(TextKey(recno));
    } else {
      PutDouble(&out, NumberKey(recno));
    }
  }
  return out;
}

}  // namespace tables
