// Keys over the first bytes of a character field, read from the records'
// bytes when the key block is made as that: the index, as built,
// as changed by a stored field and as rebuilt by a pack, is the one that
// running the block on every record makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tables/dbf_table.h"
#include "tables/runtime.h"
#include "tables/text_functions.h"
#include "tests/support.h"
#include "tests/unit/sinks.h"

namespace tables {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedCurrentDir;
using testing_support::ScratchDir;

using testing_support::NoFailures;

constexpr size_t kKeyLength = 100;

// substr(jn, 1, 100) of the selected table: made from its description, so
// that the runtime may read its keys from the records, or written out as a
// plain block that counts how often it runs.
Block FirstHundredOfJn(int* runs, bool declared) {
  if (declared) return Block("tarnvel", "cb_1_45_21", 45, FieldPrefix{"jn", kKeyLength});
  return Block("tarnvel", "cb_1_45_21", 45, [runs](Runtime& rt) {
    ++*runs;
    const Value length(Number::Integer(kKeyLength));
    return Substr(rt, rt.Get("jn"), Value(Number::Integer(1)), &length);
  });
}

// Names of every kind: none (a blank record), short, exactly 100 bytes,
// longer ones that differ only after 100 bytes, one that fills the field,
// bytes above 0x7F, leading blanks, and repeats; each cut to the field's
// width, which they may not exceed.
std::vector<std::optional<std::string>> Names(int width) {
  const std::string hundred(kKeyLength, 'N');
  std::vector<std::optional<std::string>> names = {"Nature",
                                                   std::nullopt,
                                                   hundred,
                                                   hundred + " Reviews",
                                                   "\xe9t\xe9 \xff\x80 Zeitschrift",
                                                   "  Cell",
                                                   std::string(static_cast<size_t>(width), 'z'),
                                                   hundred + " Letters",
                                                   "Nature",
                                                   std::nullopt,
                                                   "A"};
  for (std::optional<std::string>& name : names) {
    if (name) name->resize(std::min(name->size(), static_cast<size_t>(width)));
  }
  return names;
}

struct Built {
  std::string after_build;
  std::string after_store;  // one record's name changed
  std::string after_pack;   // two records removed
  int runs = 0;
};

// Fills a table of its own with Names(width) and builds the index three times,
// each time giving the bytes of the index file as the index leaves it.
Built BuildOver(Runtime& rt, const std::string& table, int width, bool declared) {
  NoFailures sink;
  EXPECT_TRUE(DbfTable::Create(table + ".dbf", {{"ID", 'C', 3, 0}, {"JN", 'C', width, 0}, {"COUNT", 'N', 5, 0}},
                               sink));
  rt.DbUseArea(table);
  for (const std::optional<std::string>& name : Names(width)) {
    rt.DbAppend();
    if (name) rt.FieldPut("jn", Value(*name));
  }
  Built built;
  const Block key = FirstHundredOfJn(&built.runs, declared);
  const auto file_of = [&](const std::string& name) {
    rt.ClearIndex();
    return ReadFile(name + ".idx");
  };
  rt.DbCreateIndex(table + "a", "substr(jn,1,100)", key);
  built.after_build = file_of(table + "a");
  rt.DbCreateIndex(table + "b", "substr(jn,1,100)", key);
  rt.DbGoto(3);
  rt.FieldPut("jn", Value("Cell"));
  rt.DbGoto(5);
  rt.FieldPut("count", Value(Number::Integer(4)));
  built.after_store = file_of(table + "b");
  rt.DbCreateIndex(table + "c", "substr(jn,1,100)", key);
  for (const uint32_t recno : {1u, 7u}) {
    rt.DbGoto(recno);
    rt.DbDelete();
  }
  rt.DbPack();
  built.after_pack = file_of(table + "c");
  return built;
}

TEST(IndexKeysTest, KeysReadFromTheRecordsAreTheKeysTheBlockGives) {
  ScratchDir dir;
  ScopedCurrentDir in_dir(dir.path());
  const std::unique_ptr<Console> console = NewFdConsole(-1, -1);
  Runtime rt(*console);
  rt.EnterRoutine("tarnvel", "tarnvel", 3);
  // Wider than the key, as wide, and narrower: the blank record then fixes
  // a key of 60 bytes.
  for (const int width : {254, 100, 60}) {
    SCOPED_TRACE(width);
    const std::string suffix = std::to_string(width);
    const Built run = BuildOver(rt, "run" + suffix, width, /*declared=*/false);
    const Built read = BuildOver(rt, "read" + suffix, width, /*declared=*/true);
    EXPECT_EQ(read.after_build, run.after_build);
    EXPECT_EQ(read.after_store, run.after_store);
    EXPECT_EQ(read.after_pack, run.after_pack);
    EXPECT_GT(run.runs, 3);  // not only on the blank record of each build
    const size_t kind_at = 8 + 4 + std::string("substr(jn,1,100)").size();
    ASSERT_GT(read.after_build.size(), kind_at + 1);
    EXPECT_EQ(read.after_build[kind_at], 'C');
    EXPECT_EQ(static_cast<unsigned char>(read.after_build[kind_at + 1]), std::min<int>(kKeyLength, width));
  }
  rt.LeaveRoutine();
}

}  // namespace
}  // namespace tables
