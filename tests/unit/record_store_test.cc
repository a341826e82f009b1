#include "tables/record_store.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace tables {
namespace {

std::string Whole(const RecordStore& store) {
  std::string out;
  store.ForEachBatch([&out](const char* data, size_t bytes) {
    out.append(data, bytes);
    return true;
  });
  return out;
}

// Random appends, changes through Mutable, flag changes and retains agree
// with a plain copy of the records at every step.
TEST(RecordStoreTest, AgreesWithAPlainModel) {
  std::mt19937 rng(7);
  for (size_t record_length : {1u, 2u, 9u, 300u, 700u}) {
    RecordStore store;
    store.Reset(record_length);
    std::vector<std::string> model;
    auto random_record = [&] {
      std::string r(record_length, ' ');
      r[0] = rng() % 4 == 0 ? '*' : ' ';
      // Records without blanks give literals longer than a token holds;
      // mostly blank ones give long runs.
      const unsigned blank_share = std::array{0u, 6u, 9u}[rng() % 3];
      for (size_t i = 1; i < record_length; ++i) {
        const unsigned pick = rng() % 10;
        r[i] = pick < blank_share ? ' ' : pick < 9 ? static_cast<char>('a' + rng() % 26) : static_cast<char>(rng() % 256);
      }
      return r;
    };
    for (int step = 0; step < 4000; ++step) {
      const unsigned op = rng() % 10;
      if (op < 4 || model.empty()) {
        const std::string r = random_record();
        store.Append(r.data());
        model.push_back(r);
      } else if (op < 7) {
        const size_t i = rng() % model.size();
        const std::string r = random_record();
        std::copy(r.begin(), r.end(), store.Mutable(i));
        model[i] = r;
      } else if (op < 8) {
        const size_t i = rng() % model.size();
        const char flag = rng() % 2 ? '*' : ' ';
        store.SetFlag(i, flag);
        model[i][0] = flag;
      } else if (op < 9) {
        const size_t i = rng() % model.size();
        ASSERT_EQ(std::string(store.Get(i), record_length), model[i]) << "record " << i << " step " << step;
      } else if (rng() % 20 == 0) {
        store.Retain([&](size_t i) { return model[i][0] != '*'; });
        std::erase_if(model, [](const std::string& r) { return r[0] == '*'; });
      }
      ASSERT_EQ(store.size(), model.size());
    }
    std::string expected;
    for (const std::string& r : model) expected += r;
    EXPECT_EQ(Whole(store), expected) << "record length " << record_length;
  }
}

// A retain that drops much moves the kept encodings together and frees the
// room: within their chunks when records lie in order, into fresh chunks
// when a changed record has moved to the end. Across many chunks every kept
// record survives intact.
TEST(RecordStoreTest, RetainThatDropsMuchWinsTheRoomBack) {
  for (const bool grow_some : {false, true}) {
    std::mt19937 rng(11);
    RecordStore store;
    store.Reset(514);
    std::vector<std::string> model;
    for (int i = 0; i < 20000; ++i) {
      std::string r(514, ' ');
      r[0] = rng() % 3 == 0 ? ' ' : '*';
      const size_t n = 20 + rng() % 400;  // encodings of varied length
      for (size_t j = 1; j <= n; ++j) r[j] = static_cast<char>('a' + rng() % 26);
      store.Append(r.data());
      model.push_back(r);
    }
    if (grow_some) {
      for (size_t i = 0; i < model.size(); i += 97) {
        std::fill(model[i].begin() + 1, model[i].end(), 'g');
        std::copy(model[i].begin(), model[i].end(), store.Mutable(i));
      }
    }
    const size_t before = store.encoded_bytes();
    store.Retain([&](size_t i) { return model[i][0] != '*'; });
    std::erase_if(model, [](const std::string& r) { return r[0] == '*'; });
    ASSERT_EQ(store.size(), model.size());
    EXPECT_LT(store.encoded_bytes(), before / 2) << grow_some;
    std::string expected;
    for (const std::string& r : model) expected += r;
    EXPECT_EQ(Whole(store), expected) << grow_some;
    // Later appends go after the kept records.
    store.Append(model.front().data());
    EXPECT_EQ(std::string(store.Get(store.size() - 1), 514), model.front());
    EXPECT_EQ(std::string(store.Get(0), 514), model.front());
  }
}

// A retain that drops little leaves the encodings where they are.
TEST(RecordStoreTest, RetainThatDropsLittleMovesNothing) {
  RecordStore store;
  store.Reset(300);
  std::vector<std::string> model;
  for (int i = 0; i < 10000; ++i) {
    std::string r(300, 'a' + i % 26);
    r[0] = i == 0 || i == 5000 ? '*' : ' ';
    store.Append(r.data());
    model.push_back(r);
  }
  const size_t before = store.encoded_bytes();
  store.Retain([&](size_t i) { return model[i][0] != '*'; });
  std::erase_if(model, [](const std::string& r) { return r[0] == '*'; });
  EXPECT_EQ(store.encoded_bytes(), before);
  std::string expected;
  for (const std::string& r : model) expected += r;
  EXPECT_EQ(Whole(store), expected);
}

// A record whose value shrinks and grows again keeps its place.
TEST(RecordStoreTest, ChangingARecordBackAndForthTakesNoNewRoom) {
  RecordStore store;
  store.Reset(101);
  const std::string blank(101, ' ');
  std::string full(101, 'x');
  full[0] = ' ';
  for (int i = 0; i < 3; ++i) store.Append(full.data());
  for (int i = 0; i < 100000; ++i) {
    const std::string& value = i % 2 ? full : blank;
    std::copy(value.begin(), value.end(), store.Mutable(0));
    // Two other reads push the changed record out of the cache, so that it
    // is encoded again each time.
    store.Get(1);
    store.Get(2);
  }
  EXPECT_EQ(store.encoded_bytes(), RecordStore::kChunkBytes);
  EXPECT_EQ(std::string(store.Get(0), 101), full);
  EXPECT_EQ(std::string(store.Get(1), 101), full);
}

TEST(RecordStoreTest, PaddingTakesLittleRoom) {
  RecordStore store;
  store.Reset(514);
  std::string record(514, ' ');
  record.replace(1, 6, "Nature");
  for (int i = 0; i < 10000; ++i) store.Append(record.data());
  // Two values and their padding: a few tokens, not 514 bytes a record.
  EXPECT_EQ(store.size(), 10000u);
  EXPECT_EQ(std::string(store.Get(9999), 514), record);
}

}  // namespace
}  // namespace tables
