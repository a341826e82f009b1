#include "tables/record_store.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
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

// Random appends (whole, or encoded away from the store as the import
// does), changes through Mutable, flag changes, partial reads and retains
// agree with a plain copy of the records at every step. Many records
// repeat the one before them or are all blank, so that they share an
// encoding or have none, and are then changed alone. A store held plain is checked so too, and so is its change to the
// encoded form, once it outgrows the plain one or takes encodings.
TEST(RecordStoreTest, AgreesWithAPlainModel) {
  struct Form {
    size_t plain_records;  // held plain up to this many records
    int takes_from;        // the step from which encodings may be taken
  };
  constexpr int kNever = 1 << 30;
  std::mt19937 rng(7);
  for (size_t record_length : {1u, 2u, 9u, 300u, 700u})
  for (const Form form : {Form{0, 0}, Form{40, kNever}, Form{1u << 20, 2000}}) {
    SCOPED_TRACE(testing::Message() << "record length " << record_length << ", plain up to " << form.plain_records);
    RecordStore store;
    store.Reset(record_length, form.plain_records * record_length);
    bool held_plain = form.plain_records > 0;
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
      const unsigned op = rng() % (step < form.takes_from ? 10 : 11);
      if (op < 3 || model.empty()) {
        const std::string r = random_record(last());
        store.Append(r.data());
        model.push_back(r);
      } else if (op == 10) {
        held_plain = false;
        // Encoded as the import encodes: a record the same as the one before
        // it in the chunk is given the same bytes.
        auto chunk = std::make_unique<char[]>(RecordStore::kChunkBytes);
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
            const size_t length = RecordStore::EncodeRecord(r.data(), record_length, chunk.get() + used);
            places.push_back({used, length});
            used += length;
          }
          model.push_back(r);
        }
        const RecordStore::EncodingsAt at = store.TakeEncodings(chunk, used);
        for (size_t k = 0; k < places.size(); ++k) {
          store.AppendEncodedAt(model[first + k][0], at.chunk, at.offset + static_cast<uint32_t>(places[k].offset),
                                static_cast<uint32_t>(places[k].length));
        }
      } else if (op < 6) {
        const size_t i = rng() % model.size();
        const std::string r = random_record(i > 0 ? &model[i - 1] : nullptr);
        std::copy(r.begin(), r.end(), store.Mutable(i));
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
        std::string part(bytes, '?');
        store.Read(i, offset, bytes, part.data());
        ASSERT_EQ(part, model[i].substr(offset, bytes)) << "record " << i << " step " << step;
      } else if (rng() % 10 == 0) {
        store.Retain([&](size_t i) { return model[i][0] != '*'; });
        std::erase_if(model, [](const std::string& r) { return r[0] == '*'; });
      }
      ASSERT_EQ(store.size(), model.size());
      // Plain until it has once held more records than it may, or taken
      // encodings; never plain again.
      held_plain = held_plain && model.size() <= form.plain_records;
      ASSERT_EQ(store.plain(), held_plain) << "step " << step;
    }
    std::string expected;
    for (const std::string& r : model) expected += r;
    EXPECT_EQ(Whole(store), expected) << "record length " << record_length;
  }
}

// A retain that drops much moves the kept encodings together and frees the
// room: within their chunks when records lie in order, into fresh chunks
// when a changed record has moved to the end. Across many chunks every kept
// record survives intact, also where records in a row share an encoding
// and only some of them are kept.
TEST(RecordStoreTest, RetainThatDropsMuchWinsTheRoomBack) {
  for (const bool grow_some : {false, true}) {
    std::mt19937 rng(11);
    RecordStore store;
    store.Reset(514, 0);
    std::vector<std::string> model;
    for (int i = 0; i < 23000; ++i) {
      std::string r(514, ' ');
      if (i > 0 && rng() % 8 == 0) r = model.back();  // shares its encoding
      r[0] = rng() % 3 == 0 ? ' ' : '*';
      const size_t n = r[1] == ' ' ? 20 + rng() % 400 : 0;  // encodings of varied length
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
  store.Reset(300, 0);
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
  store.Reset(101, 0);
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

// Records in a row with the same bytes share one encoding, whether appended
// whole or encoded away from the store, and blank ones take none: more of
// them than one chunk would hold each on its own fit in one, also after a
// retain that moves them. Changing one of them changes it alone.
TEST(RecordStoreTest, RepeatedAndBlankRecordsShareOneEncodingAndChangeAlone) {
  RecordStore store;
  store.Reset(514, 0);
  // The records, each as its number in `distinct`.
  std::vector<std::string> distinct;
  std::vector<size_t> model;
  const auto append = [&](const std::string& r) {
    if (distinct.empty() || distinct.back() != r) distinct.push_back(r);
    store.Append(r.data());
    model.push_back(distinct.size() - 1);
  };
  // Records to be dropped, enough for the retain to move what it keeps.
  for (int i = 0; i < 5000; ++i) {
    std::string r(514, static_cast<char>('a' + i % 26));
    r[0] = '*';
    append(r);
  }
  std::string repeated(514, ' ');
  repeated.replace(1, 6, "Nature");
  repeated.replace(255, 4, "link");
  repeated.replace(512, 2, "12");
  for (int i = 0; i < 60000; ++i) append(repeated);
  for (int i = 0; i < 60000; ++i) append(std::string(514, ' '));
  auto chunk = std::make_unique<char[]>(RecordStore::kChunkBytes);
  const size_t length = RecordStore::EncodeRecord(repeated.data(), 514, chunk.get());
  ASSERT_GT(60000 * length, RecordStore::kChunkBytes);
  const RecordStore::EncodingsAt at = store.TakeEncodings(chunk, length);
  distinct.push_back(repeated);
  for (int i = 0; i < 2; ++i) {
    store.AppendEncodedAt(' ', at.chunk, at.offset, static_cast<uint32_t>(length));
    model.push_back(distinct.size() - 1);
  }

  store.Retain([&](size_t i) { return distinct[model[i]][0] != '*'; });
  std::erase_if(model, [&](size_t r) { return distinct[r][0] == '*'; });
  EXPECT_EQ(store.encoded_bytes(), RecordStore::kChunkBytes);

  // The first of the repeated run, a blank one and the last encoded one.
  for (const size_t i : {size_t{0}, size_t{90000}, model.size() - 1}) {
    std::string changed = distinct[model[i]];
    changed.replace(1, 4, "Cell");
    std::copy(changed.begin(), changed.end(), store.Mutable(i));
    distinct.push_back(changed);
    model[i] = distinct.size() - 1;
  }
  ASSERT_EQ(store.size(), model.size());
  size_t i = 0;
  store.ForEachBatch([&](const char* data, size_t bytes) {
    for (size_t at = 0; at < bytes; at += 514, ++i) {
      EXPECT_EQ(std::string_view(data + at, 514), distinct[model[i]]) << "record " << i;
      if (HasFailure()) return false;
    }
    return true;
  });
  EXPECT_EQ(i, model.size());
}

TEST(RecordStoreTest, PaddingTakesLittleRoom) {
  RecordStore store;
  store.Reset(514, 0);
  std::string record(514, ' ');
  // Names that differ from record to record, so that no two in a row share
  // their bytes: each takes its own few tokens.
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "Nature " + std::to_string(10000 + i);
    record.replace(1, name.size(), name);
    store.Append(record.data());
  }
  ASSERT_EQ(store.size(), 10000u);
  EXPECT_EQ(std::string(store.Get(9999), 514), record);
  // 5,140,000 bytes of records held in a single chunk of encodings.
  EXPECT_EQ(store.encoded_bytes(), RecordStore::kChunkBytes);
}

}  // namespace
}  // namespace tables
