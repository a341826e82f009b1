#include "tables/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/plain_paths_scope.h"

namespace tables {
namespace {

std::vector<uint32_t> Order(const Index& index) {
  std::vector<uint32_t> order;
  for (size_t pos = 0; pos < index.size(); ++pos) order.push_back(index.RecordAt(pos));
  return order;
}

Index TextIndex(const std::vector<std::string>& keys, size_t key_length) {
  Index index("k.idx", "substr(jn,1,100)", Block{}, Value(std::string(key_length, ' ')));
  index.Reset(static_cast<uint32_t>(keys.size()));
  for (uint32_t i = 0; i < keys.size(); ++i) index.SetKey(i + 1, Value(keys[i]));
  index.Sort();
  return index;
}

TEST(IndexTest, TextKeysOrderAsUnsignedBytesThenRecordNumber) {
  const Index index = TextIndex({"a", "Z", " b", "Z", "\xe9t\xe9", "A"}, 4);
  // Blank before capitals before small letters before bytes above 0x7F;
  // equal keys by record number.
  EXPECT_EQ(Order(index), (std::vector<uint32_t>{3, 6, 2, 4, 1, 5}));
  for (uint32_t recno = 1; recno <= 6; ++recno) EXPECT_EQ(index.RecordAt(index.PositionOf(recno)), recno);
}

// The distinct keys ordered once and the records placed by them, or every
// record sorted plainly: the same order either way.
TEST(IndexTest, BothWaysOfSortingGiveTheSameOrder) {
  std::mt19937 rng(7);
  const auto drawn = [&rng](size_t count, const std::vector<std::string>& from) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < count; ++i) keys.push_back(from[rng() % from.size()]);
    return keys;
  };
  const std::string shared(90, 'J');
  const struct {
    const char* what;
    std::vector<std::string> keys;
    size_t key_length;
  } cases[] = {
      {"none", {}, 4},
      {"bytes above 0x7F, a NUL and blanks",
       {std::string("a\0c", 3), "a c", "a\xff" "c", "a\x80" "c", "abc", "A c", "", "\xe9t\xe9", "a c"}, 3},
      {"many repeats", drawn(3000, {"Nature", "Cell", "nature", " Cell", "", "Sensors"}), 20},
      {"alike in their first 90 bytes, cut at 100",
       drawn(2000, {shared + "ab", shared + "aa", shared + "a", shared + std::string(10, 'z') + "1",
                    shared + std::string(10, 'z') + "2"}),
       100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // By key as unsigned bytes over the key length, then record number.
    std::vector<std::string> padded;
    for (const std::string& key : c.keys) padded.push_back((key + std::string(c.key_length, ' ')).substr(0, c.key_length));
    std::vector<uint32_t> expected(c.keys.size());
    std::iota(expected.begin(), expected.end(), 1u);
    std::stable_sort(expected.begin(), expected.end(), [&padded](uint32_t a, uint32_t b) {
      return std::memcmp(padded[a - 1].data(), padded[b - 1].data(), padded[a - 1].size()) < 0;
    });
    for (const bool plain : {false, true}) {
      testing_support::PlainPathsScope scope(plain);
      EXPECT_EQ(Order(TextIndex(c.keys, c.key_length)), expected) << (plain ? "plain" : "fast");
    }
  }
}

TEST(IndexTest, SeekComparesOverTheShorterLength) {
  // A key length of 6: keys are padded with blanks or cut to it.
  const Index index = TextIndex({"Nature", "Natur", "Cell", "Nature Reviews"}, 6);
  struct Case {
    std::string search;
    int record;  // 0: not found
  } cases[] = {
      {"Nature", 1},           // "Nature" and "Nature Reviews" cut to 6: the first by record
      {"Nature Reviews", 1},   // the search is compared over the key's 6 bytes
      {"Natur ", 2},           // the padded key of "Natur"
      {"Natu", 2},             // a shorter search matches the first key it begins
      {"Cell  x", 3},
      {"Cellx", 0},            // no fallback to the next greater key
      {"cell", 0},             // case counts
      {"", 3},
  };
  for (const Case& c : cases) {
    const size_t pos = index.Seek(Value(c.search));
    const int found = pos == index.size() ? 0 : static_cast<int>(index.RecordAt(pos));
    EXPECT_EQ(found, c.record) << "'" << c.search << "'";
  }
}

TEST(IndexTest, NumberKeysAndAppend) {
  Index index("cntind.idx", " -count", Block{}, Value(Number::Numeric(0, 0, 5)));
  const double counts[] = {5, 9, 5, 0};
  index.Reset(4);
  for (uint32_t i = 0; i < 4; ++i) index.SetKey(i + 1, Value(Number::Numeric(-counts[i], 0, 5)));
  index.Sort();
  EXPECT_EQ(Order(index), (std::vector<uint32_t>{2, 1, 3, 4}));
  EXPECT_EQ(index.RecordAt(index.Seek(Value(Number::Numeric(-5, 0, 5)))), 1u);
  EXPECT_EQ(index.Seek(Value(Number::Numeric(-6, 0, 5))), index.size());
  index.Append(Value(Number::Numeric(-7, 0, 5)));
  EXPECT_EQ(Order(index), (std::vector<uint32_t>{2, 5, 1, 3, 4}));
  EXPECT_EQ(index.PositionOf(4), 4u);
}

TEST(IndexTest, AChangedKeyMovesItsRecord) {
  Index index = TextIndex({"a", "c"}, 1);
  index.Append(Value(""));  // a new, blank record sorts first
  EXPECT_EQ(Order(index), (std::vector<uint32_t>{3, 1, 2}));
  index.UpdateKey(3, Value("b"));
  EXPECT_EQ(Order(index), (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_EQ(index.RecordAt(index.Seek(Value("b"))), 3u);
  for (uint32_t recno = 1; recno <= 3; ++recno) EXPECT_EQ(index.RecordAt(index.PositionOf(recno)), recno);
}

TEST(IndexTest, ANumberThatIsNoNumberKeepsTheOrder) {
  Index index("n.idx", "x", Block{}, Value(Number::Integer(0)));
  const double keys[] = {3, std::nan(""), 1, 2};
  index.Reset(4);
  for (uint32_t i = 0; i < 4; ++i) index.SetKey(i + 1, Value(Number::Numeric(keys[i], 0)));
  index.Sort();
  EXPECT_EQ(Order(index), (std::vector<uint32_t>{2, 3, 4, 1}));  // NaN counts as 0
  EXPECT_EQ(index.RecordAt(index.Seek(Value(Number::Integer(2)))), 4u);
}

// The documented layout, written out here byte by byte.
std::string LaidOut(const Index& index, const std::function<std::string(uint32_t)>& key_bytes) {
  const auto le32 = [](uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
  };
  std::string out = "TVIDX001" + le32(static_cast<uint32_t>(index.key_text().size())) + index.key_text();
  out += index.kind() == Index::Kind::kText ? 'C' : 'N';
  out += le32(static_cast<uint32_t>(index.key_length())) + le32(static_cast<uint32_t>(index.size()));
  for (size_t pos = 0; pos < index.size(); ++pos) out += le32(index.RecordAt(pos)) + key_bytes(index.RecordAt(pos));
  return out;
}

TEST(IndexTest, TheFileLaysOutEveryEntryAcrossItsPieces) {
  // Enough entries of 104 bytes for several pieces, the last one part full.
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) keys.push_back("journal " + std::to_string((i * 7919) % 2000));
  const Index text = TextIndex(keys, 100);
  const std::string bytes = text.FileBytes();
  EXPECT_EQ(bytes, LaidOut(text, [&keys](uint32_t recno) {
              std::string key = keys[recno - 1];
              key.resize(100, ' ');
              return key;
            }));
  EXPECT_EQ(bytes.size(), text.file_size());
  size_t pieces = 0;
  EXPECT_FALSE(text.WriteFileBytes([&pieces](const char*, size_t) { return ++pieces < 2; }));
  EXPECT_EQ(pieces, 2u);  // stopped at the first refusal

  Index numbers("cntind.idx", " -count", Block{}, Value(Number::Numeric(0, 0, 5)));
  const double counts[] = {-3, 0.5, -1e9};
  numbers.Reset(3);
  for (uint32_t i = 0; i < 3; ++i) numbers.SetKey(i + 1, Value(Number::Numeric(counts[i], 1)));
  numbers.Sort();
  EXPECT_EQ(numbers.FileBytes(), LaidOut(numbers, [&counts](uint32_t recno) {
              uint64_t bits;
              std::memcpy(&bits, &counts[recno - 1], 8);
              std::string key;
              for (int i = 0; i < 8; ++i) key += static_cast<char>((bits >> (8 * i)) & 0xFF);
              return key;
            }));
}

}  // namespace
}  // namespace tables
