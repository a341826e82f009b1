#include "tables/text_id_map.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tables
