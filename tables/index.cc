#include "tables/index.h"

#include <algorithm>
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

}  // namespace

Index::Index(std::string file_name, std::string key_text, Block key_block, const Value& prototype)
    : file_name_(std::move(file_name)),
      key_text_(std::move(key_text)),
      key_block_(std::move(key_block)),
      kind_(prototype.IsNumber() ? Kind::kNumber : Kind::kText),
      key_length_(prototype.IsNumber() ? kNumberKeyBytes : prototype.Text().size()) {}

void Index::Reset(uint32_t record_count) {
  if (kind_ == Kind::kText) {
    text_keys_.assign(static_cast<size_t>(record_count) * key_length_, ' ');
  } else {
    number_keys_.assign(record_count, 0.0);
  }
  order_.resize(record_count);
  for (uint32_t i = 0; i < record_count; ++i) order_[i] = i + 1;
  position_of_.assign(record_count, 0);
}

void Index::SetKey(uint32_t recno, const Value& key) {
  if (kind_ == Kind::kText) {
    if (!key.IsText()) return;
    const std::string& text = key.Text();
    const size_t n = std::min(text.size(), key_length_);
    std::memcpy(&text_keys_[(recno - 1) * key_length_], text.data(), n);
    return;
  }
  if (key.IsNumber()) {
    // Keys within half a unit of their last decimal are equal: taking them
    // to their decimals makes that an exact comparison.
    const Number& n = key.Num();
    number_keys_[recno - 1] = RoundHalfAway(n.value, n.integer ? 0 : n.decimals) + 0.0;
  }
}

bool Index::KeyLess(uint32_t a, uint32_t b) const {
  if (kind_ == Kind::kText) {
    const int c = std::memcmp(&text_keys_[(a - 1) * key_length_], &text_keys_[(b - 1) * key_length_], key_length_);
    if (c != 0) return c < 0;
  } else {
    const double x = number_keys_[a - 1], y = number_keys_[b - 1];
    if (x != y) return x < y;
  }
  return a < b;
}

void Index::Sort() {
  std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) { return KeyLess(a, b); });
  for (size_t pos = 0; pos < order_.size(); ++pos) position_of_[order_[pos] - 1] = static_cast<uint32_t>(pos);
}

void Index::Append(const Value& key) {
  const uint32_t recno = static_cast<uint32_t>(order_.size()) + 1;
  if (kind_ == Kind::kText) {
    text_keys_.append(key_length_, ' ');
  } else {
    number_keys_.push_back(0.0);
  }
  SetKey(recno, key);
  const auto it = std::upper_bound(order_.begin(), order_.end(), recno,
                                   [this](uint32_t a, uint32_t b) { return KeyLess(a, b); });
  order_.insert(it, recno);
  position_of_.resize(order_.size());
  for (size_t pos = 0; pos < order_.size(); ++pos) position_of_[order_[pos] - 1] = static_cast<uint32_t>(pos);
}

size_t Index::Seek(const Value& key) const {
  if (kind_ == Kind::kText) {
    if (!key.IsText()) return order_.size();
    const std::string& search = key.Text();
    const size_t n = std::min(search.size(), key_length_);
    const auto prefix_less = [&](uint32_t recno, int) {
      return std::memcmp(&text_keys_[(recno - 1) * key_length_], search.data(), n) < 0;
    };
    const auto it = std::lower_bound(order_.begin(), order_.end(), 0, prefix_less);
    if (it == order_.end() || std::memcmp(&text_keys_[(*it - 1) * key_length_], search.data(), n) != 0) {
      return order_.size();
    }
    return static_cast<size_t>(it - order_.begin());
  }
  if (!key.IsNumber()) return order_.size();
  const Number& n = key.Num();
  const double wanted = RoundHalfAway(n.value, n.integer ? 0 : n.decimals) + 0.0;
  const auto it = std::lower_bound(order_.begin(), order_.end(), wanted,
                                   [this](uint32_t recno, double v) { return number_keys_[recno - 1] < v; });
  if (it == order_.end() || number_keys_[*it - 1] != wanted) return order_.size();
  return static_cast<size_t>(it - order_.begin());
}

bool Index::Matches(size_t pos, const Value& key) const {
  const uint32_t recno = order_[pos];
  if (kind_ == Kind::kText) {
    if (!key.IsText()) return false;
    const size_t n = std::min(key.Text().size(), key_length_);
    return std::memcmp(&text_keys_[(recno - 1) * key_length_], key.Text().data(), n) == 0;
  }
  if (!key.IsNumber()) return false;
  const Number& n = key.Num();
  return number_keys_[recno - 1] == RoundHalfAway(n.value, n.integer ? 0 : n.decimals) + 0.0;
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
      out.append(&text_keys_[(recno - 1) * key_length_], key_length_);
    } else {
      PutDouble(&out, number_keys_[recno - 1]);
    }
  }
  return out;
}

}  // namespace tables
