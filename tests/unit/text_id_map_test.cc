#include "tables/text_id_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tables {
namespace {

TEST(TextIdMapTest, NumbersStringsInOrderOfFirstSight) {
  TextIdMap map;
  EXPECT_EQ(map.Find("Nature"), TextIdMap::kAbsent);
  EXPECT_EQ(map.IdOf("Nature"), 0u);
  EXPECT_EQ(map.IdOf(""), 1u);
  EXPECT_EQ(map.IdOf("Nature "), 2u);  // a trailing blank makes another string
  EXPECT_EQ(map.IdOf("Nature"), 0u);
  EXPECT_EQ(map.Find(""), 1u);
  EXPECT_EQ(map.Key(2), "Nature ");
  // Enough strings to grow the table many times; all keep their numbers.
  for (int i = 0; i < 50000; ++i) EXPECT_EQ(map.IdOf("journal " + std::to_string(i)), static_cast<uint32_t>(i + 3));
  for (int i = 0; i < 50000; i += 997) EXPECT_EQ(map.Find("journal " + std::to_string(i)), static_cast<uint32_t>(i + 3));
  EXPECT_EQ(map.Key(3), "journal 0");
  EXPECT_EQ(map.size(), 50003u);
  map.Clear();
  EXPECT_EQ(map.Find("Nature"), TextIdMap::kAbsent);
  EXPECT_EQ(map.IdOf("Cell"), 0u);
}

TEST(TextIdMapTest, LongStringsAndAMapFilledAgainAfterClear) {
  // Strings longer than the arena's windows of 64 KiB among enough short
  // ones to take several blocks; filled again after Clear in another order,
  // so that they land in other places of the memory kept.
  std::vector<std::string> strings;
  for (int i = 0; i < 3000; ++i) {
    strings.push_back(std::string(90 + i % 50, static_cast<char>('a' + i % 26)) + std::to_string(i));
  }
  strings.insert(strings.begin() + 1000, std::string(70000, 'x'));
  strings.insert(strings.begin() + 2000, std::string(300000, 'y'));
  TextIdMap map;
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    if (reversed) std::reverse(strings.begin(), strings.end());
    map.Clear();
    for (uint32_t i = 0; i < strings.size(); ++i) ASSERT_EQ(map.IdOf(strings[i]), i);
    for (uint32_t i = 0; i < strings.size(); ++i) ASSERT_EQ(map.Key(i), strings[i]);
    EXPECT_EQ(map.Find(std::string(300000, 'y')), reversed ? strings.size() - 2001 : 2000u);
    EXPECT_EQ(map.size(), strings.size());
  }
}

// Looks `keys` up one at a time in one map and `batch` at a time (all at
// once for 0) in another, after both have numbered `before`; expects the
// same numbers and the same strings behind them.
void ExpectBatchesAgree(const std::vector<std::string>& before, const std::vector<std::string>& keys,
                        size_t batch) {
  TextIdMap single;
  TextIdMap batched;
  for (const std::string& key : before) {
    single.IdOf(key);
    batched.IdOf(key);
  }
  std::vector<uint32_t> expected;
  for (const std::string& key : keys) expected.push_back(single.IdOf(key));
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  const std::span<const std::string_view> all(views);
  std::vector<uint32_t> ids(keys.size(), TextIdMap::kAbsent);
  const size_t step = batch == 0 ? keys.size() : batch;
  for (size_t start = 0; start < keys.size(); start += step) {
    batched.IdsOf(all.subspan(start, std::min(step, keys.size() - start)), ids.data() + start);
  }
  EXPECT_EQ(ids, expected);
  ASSERT_EQ(batched.size(), single.size());
  for (uint32_t id = 0; id < single.size(); ++id) EXPECT_EQ(batched.Key(id), single.Key(id)) << id;
}

std::vector<std::string> Journals(int first, int count) {
  std::vector<std::string> names;
  for (int i = first; i < first + count; ++i) names.push_back("journal " + std::to_string(i));
  return names;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TextIdMapTest, BatchNumbersNewKeysInOrderOfFirstSight) {
  TextIdMap map;
  EXPECT_EQ(map.IdOf("Cell"), 0u);
  const std::vector<std::string_view> keys = {"Nature", "", "Cell", "Nature", "", "Science", "Cell"};
  std::vector<uint32_t> ids(keys.size());
  map.IdsOf(keys, ids.data());
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 0, 1, 2, 3, 0}));
  EXPECT_EQ(map.Key(3), "Science");
  map.IdsOf({}, nullptr);  // no keys: nothing to do
  EXPECT_EQ(map.size(), 4u);
}

TEST(TextIdMapTest, BatchAgreesWithOneAtATime) {
  const std::string long_key(99, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::vector<std::string> keys;
    size_t batch;
  } cases[] = {
      {"repeats and new keys in one batch", {"a", "b"}, {"b", "c", "c", "a", "d", "b", "d"}, 0},
      {"empty keys", {}, {"", "a", "", "", "a"}, 0},
      {"differing only in the last byte past 16 bytes",
       {long_key + "a"},
       {long_key + "b", long_key + "a", std::string(16, 'y') + "a", std::string(16, 'y') + "b",
        std::string(31, 'z') + "a", std::string(31, 'z') + "b", long_key + "b"},
       0},
      {"trailing zero bytes", {}, {"abc", std::string("abc\0", 4), std::string("abc\0\0", 5), "abc"}, 0},
      // The first table holds 1024 slots and grows past 512 strings: the
      // 13th new key of this batch grows it, and known keys follow.
      {"growth within a batch", Journals(0, 500), Concat(Journals(500, 20), Journals(0, 12)), 0},
      {"many growths in one call", {}, Concat(Journals(0, 3000), Journals(0, 3000)), 0},
      {"batches of odd sizes", Journals(0, 300), Journals(200, 900), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectBatchesAgree(c.before, c.keys, c.batch);
  }
}

}  // namespace
}  // namespace tables
