#include "tables/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tables/record_codec.h"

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

// Random appends (whole, or encoded away from the store as the import
// does), changes through Mutable while other records are read, flag
// changes, partial reads and retains agree with a plain copy of the records
// at every step. Many records repeat the one before them or are all blank,
// so that they share an encoding or have none, and are then changed alone.
TEST(RecordStoreTest, AgreesWithAPlainModel) {
  std::mt19937 rng(7);
  for (size_t record_length : {1u, 2u, 9u, 300u, 700u}) {
    SCOPED_TRACE(testing::Message() << "record length " << record_length);
    RecordStore store;
    store.Reset(record_length);
    std::vector<std::string> model;
    auto random_record = [&](const std::string* before) {
      std::string r(record_length, ' ');
      const unsigned kind = rng() % 6;
      if (kind < 2 && before != nullptr) {
        r = *before;
      } else if (kind > 2) {
        // Records without blanks give literals longer than a token holds;
        // mostly blank ones give long runs.
        const unsigned blank_share = std::array{0u, 6u, 9u}[rng() % 3];
        for (size_t i = 1; i < record_length; ++i) {
          const unsigned pick = rng() % 10;
          r[i] = pick < blank_share ? ' ' : pick < 9 ? static_cast<char>('a' + rng() % 26) : static_cast<char>(rng() % 256);
        }
      }
      r[0] = rng() % 4 == 0 ? '*' : ' ';
      return r;
    };
    const auto last = [&model]() { return model.empty() ? nullptr : &model.back(); };
    for (int step = 0; step < 4000; ++step) {
      const unsigned op = rng() % 11;
      if (op < 3 || model.empty()) {
        const std::string r = random_record(last());
        store.Append(r.data());
        model.push_back(r);
      } else if (op == 10) {
        // Encoded as the import encodes: a record the same as the one before
        // it in the block is given the same bytes, and the block has the
        // bytes used.
        std::vector<char> encodings(3 * MaxEncodedBytes(record_length - 1));
        struct Encoded {
          size_t offset, length;
        };
        std::vector<Encoded> places;
        const size_t first = model.size();
        size_t used = 0;
        for (int k = 0; k < 3; ++k) {
          const std::string r = random_record(last());
          if (k > 0 && r.compare(1, std::string::npos, model.back(), 1) == 0) {
            places.push_back(places.back());
          } else {
            const size_t length = EncodeBody(r.data() + 1, record_length - 1, encodings.data() + used);
            places.push_back({used, length});
            used += length;
          }
          model.push_back(r);
        }
        auto block = std::make_unique_for_overwrite<char[]>(used);
        std::copy_n(encodings.data(), used, block.get());
        const RecordStore::EncodingsAt at = store.TakeEncodings(block, used);
        for (size_t k = 0; k < places.size(); ++k) {
          store.AppendEncodedAt(model[first + k][0], at.chunk, at.offset + static_cast<uint32_t>(places[k].offset),
                                static_cast<uint32_t>(places[k].length));
        }
      } else if (op < 6) {
        const size_t i = rng() % model.size();
        const std::string r = random_record(i > 0 ? &model[i - 1] : nullptr);
        char* const changed = store.Mutable(i);
        // Reading a record meanwhile leaves the one being changed in place.
        const size_t j = rng() % model.size();
        ASSERT_EQ(std::string(store.Get(j), record_length), model[j]) << "record " << j << " step " << step;
        std::copy(r.begin(), r.end(), changed);
        model[i] = r;
      } else if (op < 7) {
        const size_t i = rng() % model.size();
        const char flag = rng() % 2 ? '*' : ' ';
        store.SetFlag(i, flag);
        model[i][0] = flag;
      } else if (op < 8) {
        const size_t i = rng() % model.size();
        ASSERT_EQ(std::string(store.Get(i), record_length), model[i]) << "record " << i << " step " << step;
      } else if (op < 9) {
        const size_t i = rng() % model.size();
        const size_t offset = rng() % record_length;
        const size_t bytes = rng() % (record_length - offset + 1);
        std::string scratch(bytes, '?');
        const char* const at = store.Part(i, offset, bytes, scratch.data());
        ASSERT_EQ(std::string(at, bytes), model[i].substr(offset, bytes)) << "record " << i << " step " << step;
      } else if (rng() % 10 == 0) {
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

}  // namespace
}  // namespace tables
