#include "tables/text_id_map.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Keys that a hash of 16-byte words could mix up: differing only in the
// last byte past a whole word, or only in trailing zero bytes; then enough
// keys to grow the table, after which all keep their numbers.
TEST(TextIdMapTest, KeysThatDifferOnlyInTheirLastBytesAreDistinct) {
  const std::string long_key(99, 'x');
  std::vector<std::string> keys = {long_key + "a",
                                   long_key + "b",
                                   std::string(16, 'y') + "a",
                                   std::string(16, 'y') + "b",
                                   std::string(31, 'z') + "a",
                                   std::string(31, 'z') + "b",
                                   "abc",
                                   std::string("abc\0", 4),
                                   std::string("abc\0\0", 5),
                                   ""};
  // The first table holds 1024 slots and grows past 512 strings.
  for (int i = 0; i < 600; ++i) keys.push_back("journal " + std::to_string(i));
  TextIdMap map;
  for (uint32_t i = 0; i < keys.size(); ++i) ASSERT_EQ(map.IdOf(keys[i]), i) << keys[i];
  for (uint32_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(map.IdOf(keys[i]), i) << keys[i];
    EXPECT_EQ(map.Find(keys[i]), i) << keys[i];
    EXPECT_EQ(map.Key(i), keys[i]);
  }
  EXPECT_EQ(map.Find(long_key + "c"), TextIdMap::kAbsent);
  EXPECT_EQ(map.Find(std::string("abc\0\0\0", 6)), TextIdMap::kAbsent);
}

}  // namespace
}  // namespace tables
