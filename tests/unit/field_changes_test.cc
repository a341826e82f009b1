// A field's mark moves on with every change that can change what the field
// holds across the records, and only with those.
#include "tables/field_changes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tables/dbf_table.h"
#include "tests/support.h"
#include "tests/unit/sinks.h"

namespace tables {
namespace {

using testing_support::NoFailures;
using testing_support::ScratchDir;

std::unique_ptr<DbfTable> NewTable(const ScratchDir& dir, const std::string& name, FailureSink& sink) {
  const std::string path = (dir / name).string();
  EXPECT_TRUE(DbfTable::Create(path, {{"JN", 'C', 6, 0}, {"COUNT", 'N', 5, 0}}, sink));
  return DbfTable::Open(path, ShareMode::kExclusive, sink);
}

TEST(FieldChangesTest, AFieldsMarkMovesWithItsStoresAndTheRecordsAddedOrRemoved) {
  ScratchDir dir;
  NoFailures sink;
  std::unique_ptr<DbfTable> table = NewTable(dir, "t.dbf", sink);
  ASSERT_NE(table, nullptr);
  constexpr size_t kJn = 0, kCount = 1;
  FieldMark jn = table->MarkOfField(kJn);
  const auto moved = [&](bool expected) {
    const FieldMark now = table->MarkOfField(kJn);
    EXPECT_EQ(now != jn, expected);
    jn = now;
  };
  table->AppendBlank();
  moved(true);
  table->AppendBlank();
  moved(true);
  table->PutField(1, kJn, Value("Cell"), sink);
  moved(true);
  table->PutFieldBytes(2, kJn, "Nature", std::nullopt, sink);
  moved(true);
  const FieldMark count = table->MarkOfField(kCount);
  table->PutField(2, kCount, Value(Number::Integer(4)), sink);
  moved(false);  // another field
  EXPECT_NE(table->MarkOfField(kCount), count);
  table->SetDeleted(2, true);
  moved(false);  // a deletion mark holds no field
  table->Pack();
  moved(true);
}

// A table that takes the place of another, even at the same address, never
// shows one of the other's marks.
TEST(FieldChangesTest, NoTwoTablesShareAMark) {
  ScratchDir dir;
  NoFailures sink;
  std::unique_ptr<DbfTable> first = NewTable(dir, "a.dbf", sink);
  ASSERT_NE(first, nullptr);
  const FieldMark of_first = first->MarkOfField(0);
  first.reset();
  for (const char* name : {"a.dbf", "b.dbf"}) {
    std::unique_ptr<DbfTable> next = DbfTable::Open((dir / name).string(), ShareMode::kExclusive, sink);
    if (next == nullptr) next = NewTable(dir, name, sink);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->MarkOfField(0), of_first) << name;
  }
}

}  // namespace
}  // namespace tables
