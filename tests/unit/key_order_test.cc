/*
 * Checks the two orderings of the key order code, each returned as a list of positions into its
 * input: OrderOfStrings over byte strings of one length given by pointer, and OrderOfNumbers over
 * doubles. Each result must match, ties included, what a plain standard sort gives for the same
 * input: a memcmp sort for strings and a stable sort by value for numbers.
 */
#include "tables/key_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace tables {
namespace {

// Orders `strings` (all of one length) and expects them sorted as unsigned
// bytes, each position given once.
void ExpectOrdered(const std::vector<std::string>& strings) {
  // An empty list takes length 0; otherwise the first string's size is used for all, so each case
  // must keep its strings of one length.
  const size_t length = strings.empty() ? 0 : strings[0].size();
  std::vector<const char*> pointers;
  for (const std::string& s : strings) pointers.push_back(s.data());
  const std::vector<uint32_t> order = OrderOfStrings(pointers, length);
  std::vector<std::string> got;
  for (const uint32_t position : order) got.push_back(strings[position]);
  std::vector<std::string> expected = strings;
  std::sort(expected.begin(), expected.end(), [length](const std::string& a, const std::string& b) {
    return std::memcmp(a.data(), b.data(), length) < 0;  // memcmp compares unsigned bytes
  });
  EXPECT_EQ(got, expected);
  // Sorting the returned positions and comparing them with 0 to n-1 shows each position is given
  // once; a position given twice for two equal strings would pass the comparison above but fails
  // here.
  std::vector<uint32_t> positions = order;
  std::sort(positions.begin(), positions.end());
  std::vector<uint32_t> all(strings.size());
  std::iota(all.begin(), all.end(), 0u);
  EXPECT_EQ(positions, all);
}

std::vector<std::string> Random(size_t count, size_t length, const std::string& alphabet, const std::string& prefix) {
  // Each call reseeds with 7, so the same arguments always give the same strings and a failure
  // repeats.
  std::mt19937 rng(7);
  std::vector<std::string> strings;
  for (size_t i = 0; i < count; ++i) {
    std::string s = prefix;
    while (s.size() < length) s += alphabet[rng() % alphabet.size()];
    strings.push_back(s);
  }
  return strings;
}

TEST(KeyOrderTest, StringsOrderAsUnsignedBytes) {
  const std::string journal = "Journal of Generated Studies ";
  std::vector<std::string> sorted_names;
  // The six-digit numbers from 100000 upward all have one width, so byte order matches count order
  // and this list starts out sorted.
  for (int i = 0; i < 3000; ++i) sorted_names.push_back(journal + std::to_string(100000 + i) + std::string(64, ' '));
  struct Case {
    const char* what;
    std::vector<std::string> strings;
  } cases[] = {
      {"none", {}},
      {"one", {"abc"}},
      {"of no length", {"", "", ""}},
      {"bytes above 0x7F, a NUL and a blank",
       {std::string("a\0c", 3), "a c", "a\xff" "c", "a\x80" "c", "abc", "A c", "\xe9t\xe9"}},
      {"differing only in the last byte, past a whole word",
       {std::string(12, 'q') + "b", std::string(12, 'q') + "a", std::string(12, 'q') + "\xc0",
        std::string(12, 'q') + "a"}},
      {"long shared beginnings", Random(2000, 100, "ab ", journal)},
      {"many repeats", Random(5000, 20, "ab", "")},
      {"in order already", sorted_names},
      {"in reverse order", std::vector<std::string>(sorted_names.rbegin(), sorted_names.rend())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectOrdered(c.strings);
  }
}

TEST(KeyOrderTest, NumbersOrderByValueAndEqualOnesByPosition) {
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937 rng(11);
  std::vector<double> counts;  // negated counts, as a ranking orders them
  for (int i = 0; i < 5000; ++i) counts.push_back(-static_cast<double>(rng() % 40));
  struct Case {
    const char* what;
    std::vector<double> numbers;
  } cases[] = {
      {"none", {}},
      {"mixed", {3, -1, 0, -0.0, 2, -1, 1e300, -1e300, inf, -inf, 0.5, -0.5, 3, 0, 5e-324}},
      {"all equal", {7, 7, 7, 7}},
      {"negated counts", counts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> expected(c.numbers.size());
    std::iota(expected.begin(), expected.end(), 0u);
    // Strict < treats 0 and -0.0 as equal, so the stable sort keeps them in position order: in the
    // mixed case the zeros at 2, 3 and 13 must come out as 2, 3, 13.
    std::stable_sort(expected.begin(), expected.end(),
                     [&c](uint32_t a, uint32_t b) { return c.numbers[a] < c.numbers[b]; });
    EXPECT_EQ(OrderOfNumbers(c.numbers), expected);
  }
}

}  // namespace
}  // namespace tables
