#include "tables/key_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace tables {
namespace {

// A string as it is being ordered: eight of its bytes, from the depth being
// compared, as a number that orders as they do.
struct Entry {
  uint64_t word;
  uint32_t position;
};

class StringSorter {
 public:
  StringSorter(std::span<const char* const> strings, size_t length) : strings_(strings), length_(length) {}

  // Orders `entries`, whose strings agree in their first `depth` bytes.
  // Three-way partitions on the word at the depth: the smaller and the
  // greater parts go on at that depth with their words as loaded, the equal
  // part eight bytes deeper. Each nested partition spends one of `budget`;
  // when it is spent, as on input chosen to defeat the pivots, the rest is
  // ordered by comparison, which keeps both the time and the nesting bounded.
  void Sort(Entry* entries, size_t n, size_t depth, bool loaded, int budget) const {
    while (n > 1 && depth < length_) {
      if (!loaded) {
        for (size_t i = 0; i < n; ++i) entries[i].word = WordAt(entries[i].position, depth);
      }
      if (n < kFewEntries || budget == 0) {
        std::sort(entries, entries + n, [this, depth](const Entry& a, const Entry& b) {
          if (a.word != b.word) return a.word < b.word;
          return std::memcmp(strings_[a.position] + depth, strings_[b.position] + depth, length_ - depth) < 0;
        });
        return;
      }
      const uint64_t pivot = MedianOfThree(entries[0].word, entries[n / 2].word, entries[n - 1].word);
      size_t less = 0, i = 0, greater = n;
      while (i < greater) {
        if (entries[i].word < pivot) {
          std::swap(entries[i++], entries[less++]);
        } else if (entries[i].word > pivot) {
          std::swap(entries[i], entries[--greater]);
        } else {
          ++i;
        }
      }
      Sort(entries, less, depth, true, budget - 1);
      Sort(entries + greater, n - greater, depth, true, budget - 1);
      entries += less;
      n = greater - less;
      depth += 8;
      loaded = false;
    }
  }

 private:
  static constexpr size_t kFewEntries = 12;

  static uint64_t MedianOfThree(uint64_t a, uint64_t b, uint64_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
  }

  // The bytes from `depth` on, big-endian, so that numbers order as bytes
  // do; past the end of the string, zero.
  uint64_t WordAt(uint32_t position, size_t depth) const {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, strings_[position] + depth, std::min<size_t>(8, length_ - depth));
    uint64_t word = 0;
    for (const unsigned char byte : bytes) word = (word << 8) | byte;
    return word;
  }

  std::span<const char* const> strings_;
  size_t length_;
};

// The bits of a number as an unsigned value that orders as the number does.
uint64_t OrderedBits(double number) {
  const uint64_t bits = std::bit_cast<uint64_t>(number == 0 ? 0.0 : number);
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

}  // namespace

std::vector<uint32_t> OrderOfStrings(std::span<const char* const> strings, size_t length) {
  std::vector<Entry> entries(strings.size());
  for (uint32_t i = 0; i < entries.size(); ++i) entries[i].position = i;
  const int budget = 2 * static_cast<int>(std::bit_width(entries.size()));
  StringSorter(strings, length).Sort(entries.data(), entries.size(), 0, false, budget);
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].position;
  return order;
}

// Least significant byte first, each pass stable, so that equal numbers
// keep their order; a byte that every number shares needs no pass.
std::vector<uint32_t> OrderOfNumbers(std::span<const double> numbers) {
  const size_t n = numbers.size();
  std::vector<uint64_t> keys(n);
  std::array<std::array<uint32_t, 256>, 8> counts{};
  for (size_t i = 0; i < n; ++i) {
    keys[i] = OrderedBits(numbers[i]);
    for (int b = 0; b < 8; ++b) ++counts[b][(keys[i] >> (8 * b)) & 0xFF];
  }
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  std::vector<uint32_t> next(n);
  for (int b = 0; b < 8; ++b) {
    std::array<uint32_t, 256>& count = counts[b];
    if (n == 0 || count[(keys[0] >> (8 * b)) & 0xFF] == n) continue;
    uint32_t start = 0;
    for (uint32_t& c : count) start += std::exchange(c, start);
    for (const uint32_t position : order) next[count[(keys[position] >> (8 * b)) & 0xFF]++] = position;
    order.swap(next);
  }
  return order;
}

}  // namespace tables
