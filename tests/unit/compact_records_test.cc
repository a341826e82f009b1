#include "tables/compact_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tables/record_codec.h"

namespace tables {
namespace {

void Append(CompactRecords& records, const std::string& record) {
  records.AppendBlank(record[0]);
  records.Store(records.size() - 1, record.data());
}

std::string Encoded(const std::string& record) {
  std::string out(MaxEncodedBytes(record.size() - 1), '?');
  out.resize(EncodeBody(record.data() + 1, record.size() - 1, out.data()));
  return out;
}

std::string Record(const CompactRecords& records, size_t index, size_t record_length) {
  std::string record(record_length, '?');
  records.Decode(index, record.data());
  return record;
}

void ExpectRecords(const CompactRecords& records, const std::vector<std::string>& model) {
  ASSERT_EQ(records.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(Record(records, i, model[i].size()), model[i]) << "record " << i;
  }
}

// Appends records as the import does: their bodies encoded into a block of
// exactly the bytes they take, taken over whole, a record the same as the
// one before it in the block given the same place.
void AppendEncoded(CompactRecords& records, const std::vector<std::string>& batch) {
  const size_t body = batch.front().size() - 1;
  std::vector<char> encodings(batch.size() * MaxEncodedBytes(body));
  std::vector<std::pair<size_t, size_t>> places;  // offset, length
  size_t used = 0;
  for (size_t k = 0; k < batch.size(); ++k) {
    if (k > 0 && batch[k].compare(1, body, batch[k - 1], 1, body) == 0) {
      places.push_back(places.back());
      continue;
    }
    const size_t length = EncodeBody(batch[k].data() + 1, body, encodings.data() + used);
    places.emplace_back(used, length);
    used += length;
  }
  auto block = std::make_unique_for_overwrite<char[]>(used);
  std::copy_n(encodings.data(), used, block.get());
  const CompactRecords::EncodingsAt at = records.Take(block, used);
  for (size_t k = 0; k < batch.size(); ++k) {
    records.AppendEncodedAt(batch[k][0], at.chunk, at.offset + static_cast<uint32_t>(places[k].first),
                            static_cast<uint32_t>(places[k].second));
  }
}

// A retain that drops much slides the kept encodings together and frees
// the room, across many chunks, in every way the encodings may lie: in
// record order; with changed records moved to the end; in taken blocks of
// many sizes, some too small for the encoding that comes next. Every kept
// record survives intact, also where records in a row share an encoding
// and only some of them are kept, and later records go after them.
TEST(CompactRecordsTest, RetainThatDropsMuchWinsTheRoomBack) {
  enum class Layout { kInOrder, kSomeMoved, kTakenBlocks };
  for (const Layout layout : {Layout::kInOrder, Layout::kSomeMoved, Layout::kTakenBlocks}) {
    SCOPED_TRACE(static_cast<int>(layout));
    std::mt19937 rng(11);
    CompactRecords records;
    records.Reset(514);
    std::vector<std::string> model;
    std::vector<std::string> batch;
    for (int i = 0; i < 23000; ++i) {
      std::string r(514, ' ');
      if (i > 0 && rng() % 8 == 0) r = model.back();  // shares its encoding
      r[0] = rng() % 3 == 0 ? ' ' : '*';
      const size_t n = r[1] == ' ' ? 20 + rng() % 400 : 0;  // encodings of varied length
      for (size_t j = 1; j <= n; ++j) r[j] = static_cast<char>('a' + rng() % 26);
      model.push_back(r);
      if (layout != Layout::kTakenBlocks) {
        Append(records, r);
        continue;
      }
      batch.push_back(r);
      if (rng() % 40 == 0) {
        AppendEncoded(records, batch);
        batch.clear();
      }
    }
    if (!batch.empty()) AppendEncoded(records, batch);
    if (layout == Layout::kSomeMoved) {
      for (size_t i = 0; i < model.size(); i += 97) {
        std::fill(model[i].begin() + 1, model[i].end(), 'g');
        records.Store(i, model[i].data());
      }
    }
    const size_t before = records.chunk_bytes();
    records.Retain([&](size_t i) { return model[i][0] != '*'; });
    std::erase_if(model, [](const std::string& r) { return r[0] == '*'; });
    EXPECT_LT(records.chunk_bytes(), before / 2);
    ExpectRecords(records, model);
    Append(records, model.front());
    model.push_back(model.front());
    ExpectRecords(records, model);
  }
}

// A retain that drops little leaves the encodings where they are.
TEST(CompactRecordsTest, RetainThatDropsLittleMovesNothing) {
  CompactRecords records;
  records.Reset(300);
  std::vector<std::string> model;
  for (int i = 0; i < 10000; ++i) {
    std::string r(300, static_cast<char>('a' + i % 26));
    r[0] = i == 0 || i == 5000 ? '*' : ' ';
    Append(records, r);
    model.push_back(r);
  }
  const size_t before = records.chunk_bytes();
  records.Retain([&](size_t i) { return model[i][0] != '*'; });
  std::erase_if(model, [](const std::string& r) { return r[0] == '*'; });
  EXPECT_EQ(records.chunk_bytes(), before);
  ExpectRecords(records, model);
}

// A record whose value shrinks and grows again keeps its place.
TEST(CompactRecordsTest, ChangingARecordBackAndForthTakesNoNewRoom) {
  CompactRecords records;
  records.Reset(101);
  const std::string blank(101, ' ');
  std::string full(101, 'x');
  full[0] = ' ';
  for (int i = 0; i < 3; ++i) Append(records, full);
  for (int i = 0; i < 100000; ++i) records.Store(0, (i % 2 ? full : blank).data());
  EXPECT_EQ(records.chunk_bytes(), CompactRecords::kChunkBytes);
  ExpectRecords(records, {full, full, full});
}

// Records in a row with the same bytes share one encoding, whether stored
// here or taken, and blank ones take none: more of them than one chunk
// would hold each on its own fit in one, also after a retain that moves
// them. Changing one of them changes it alone.
TEST(CompactRecordsTest, RepeatedAndBlankRecordsShareOneEncodingAndChangeAlone) {
  CompactRecords records;
  records.Reset(514);
  std::vector<std::string> model;
  const auto append = [&](const std::string& r) {
    Append(records, r);
    model.push_back(r);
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
  ASSERT_GT(60000 * Encoded(repeated).size(), CompactRecords::kChunkBytes);
  AppendEncoded(records, {repeated, repeated});
  model.push_back(repeated);
  model.push_back(repeated);

  records.Retain([&](size_t i) { return model[i][0] != '*'; });
  std::erase_if(model, [](const std::string& r) { return r[0] == '*'; });
  EXPECT_EQ(records.chunk_bytes(), CompactRecords::kChunkBytes);

  // The first of the repeated run, a blank one and the last taken one.
  for (const size_t i : {size_t{0}, size_t{90000}, model.size() - 1}) {
    model[i].replace(1, 4, "Cell");
    records.Store(i, model[i].data());
  }
  ExpectRecords(records, model);
}

TEST(CompactRecordsTest, PaddingTakesLittleRoom) {
  CompactRecords records;
  records.Reset(514);
  std::string record(514, ' ');
  // Names that differ from record to record, so that no two in a row share
  // their bytes: each takes its own few tokens.
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "Nature " + std::to_string(10000 + i);
    record.replace(1, name.size(), name);
    Append(records, record);
  }
  ASSERT_EQ(records.size(), 10000u);
  EXPECT_EQ(Record(records, 9999, 514), record);
  // 5,140,000 bytes of records held in a single chunk of encodings.
  EXPECT_EQ(records.chunk_bytes(), CompactRecords::kChunkBytes);
}

// Reading part of a record gives the bytes that decoding it whole gives,
// flag included, whether it has an encoding or none.
TEST(CompactRecordsTest, ReadsAnyPartOfARecord) {
  CompactRecords records;
  records.Reset(12);
  Append(records, "*ab       c ");
  Append(records, " ab       c ");  // shares the encoding of the one before
  Append(records, "*           ");  // no encoding
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string whole = Record(records, i, 12);
    for (size_t offset = 0; offset <= 12; ++offset) {
      for (size_t bytes = 0; offset + bytes <= 12; ++bytes) {
        std::string part(bytes, '?');
        records.Read(i, offset, bytes, part.data());
        ASSERT_EQ(part, whole.substr(offset, bytes)) << "record " << i << " from " << offset;
      }
    }
  }
  EXPECT_EQ(Record(records, 1, 12), " ab       c ");
  EXPECT_EQ(records.Flag(2), '*');
}

}  // namespace
}  // namespace tables
