// Moving and seeking in a work area: a changed key keeps the index in
// order, and a seek whose matches a filter hides ends at end of file.
#include <gtest/gtest.h>

#include "tables/dbf_table.h"
#include "tables/runtime.h"
#include "tests/support.h"
#include "tests/unit/sinks.h"

namespace tables {
namespace {

using testing_support::ScopedCurrentDir;
using testing_support::ScratchDir;

using testing_support::NoFailures;

class RuntimeMovesTest : public ::testing::Test {
 protected:
  RuntimeMovesTest() : in_dir_(dir_.path()), console_(NewFdConsole(-1, -1)), rt_(*console_) {
    NoFailures sink;
    EXPECT_TRUE(DbfTable::Create("t.dbf", {{"JN", 'C', 4, 0}}, sink));
    rt_.EnterRoutine("tarnvel", "tarnvel", 3);
    rt_.DbUseArea("t");
    for (const char* name : {"a", "c", "d"}) {
      rt_.DbAppend();
      rt_.FieldPut("jn", Value(name));
    }
    rt_.DbCreateIndex("k", "jn", key_);
  }
  ~RuntimeMovesTest() override { rt_.LeaveRoutine(); }

  const Block key_{"tarnvel", "cb_1_1_21", 1, [](Runtime& r) { return r.Get("jn"); }};
  ScratchDir dir_;
  ScopedCurrentDir in_dir_;
  std::unique_ptr<Console> console_;
  Runtime rt_;
};

TEST_F(RuntimeMovesTest, AnAppendedRecordIsFoundByTheKeyItIsGiven) {
  rt_.DbAppend();
  rt_.FieldPut("jn", Value("b"));
  rt_.DbSeek(Value("b"));
  EXPECT_TRUE(rt_.Found());
  EXPECT_EQ(rt_.RecNo(), 4u);
  rt_.DbSkip();
  EXPECT_EQ(rt_.RecNo(), 2u);  // "c" follows "b"
}

TEST_F(RuntimeMovesTest, ASeekWhoseMatchesAreHiddenEndsAtEndOfFile) {
  const Block not_c{"tarnvel", "cb_1_2_21", 2, [](Runtime& r) {
                      return Value(r.Get("jn").Text() != "c   ");
                    }};
  rt_.SetFilter(not_c, "jn <> 'c'");
  rt_.DbSeek(Value("c"));
  EXPECT_FALSE(rt_.Found());
  EXPECT_TRUE(rt_.Eof());
  rt_.DbSeek(Value("d"));
  EXPECT_TRUE(rt_.Found());
  EXPECT_EQ(rt_.RecNo(), 3u);
}

}  // namespace
}  // namespace tables
