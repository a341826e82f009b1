// Counting the records by a field's trimmed value, and comparing the current
// record's: trailing blanks alone are dropped, bytes compare exactly, every
// record counts, and a count follows every change that reaches the field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tables/dbf_table.h"
#include "tables/runtime.h"
#include "tables/text_functions.h"
#include "tests/support.h"
#include "tests/unit/plain_paths_scope.h"
#include "tests/unit/sinks.h"

namespace tables {
namespace {

using testing_support::NoFailures;
using testing_support::ScopedCurrentDir;
using testing_support::ScratchDir;

constexpr Frame kCondition{"tarnvel", "cb_2_49_21", 49};

// Every test runs with the fast paths (the values counted once) and with
// plain paths only (every record compared each time): the answers are the
// same.
class TrimmedCountsTest : public ::testing::TestWithParam<bool> {
 protected:
  TrimmedCountsTest()
      : plain_(GetParam()), in_dir_(dir_.path()), console_(NewFdConsole(-1, -1)), rt_(*console_) {
    rt_.EnterRoutine("tarnvel", "tarnvel", 3);
    MakeTable("t", {"Nature", " Nature", "nature", "", "Nature", "Cell", "Nature  "});
    rt_.DbGoto(5);
    rt_.DbDelete();
    rt_.SetFilter(not_cell_, "jn <> 'Cell'");
    rt_.DbGoto(2);
  }
  ~TrimmedCountsTest() override { rt_.LeaveRoutine(); }

  // A table of its own in the selected area, with one record per name.
  void MakeTable(const std::string& name, const std::vector<std::string>& names) {
    NoFailures sink;
    ASSERT_TRUE(DbfTable::Create(name + ".dbf", {{"ID", 'C', 2, 0}, {"JN", 'C', 8, 0}, {"N", 'N', 3, 0}}, sink));
    rt_.DbUseArea(name);
    for (const std::string& jn : names) {
      rt_.DbAppend();
      rt_.FieldPut("jn", Value(jn));
    }
  }
  uint32_t Count(const char* value) { return rt_.CountTrimmedMatches("jn", Value(value), kCondition); }
  // The answer of TrimmedFieldEquals on every record, then at end of file.
  std::vector<bool> EqualsOnEachRecord(const char* value) {
    std::vector<bool> answers;
    for (uint32_t recno = 1; recno <= rt_.RecCount() + 1; ++recno) {
      rt_.DbGoto(recno);
      answers.push_back(rt_.TrimmedFieldEquals("jn", Value(value)));
    }
    return answers;
  }

  const Block not_cell_{"tarnvel", "cb_1_9_21", 9,
                        [](Runtime& r) { return Value(Trim(r.Get("jn")).Text() != "Cell"); }};
  testing_support::PlainPathsScope plain_;
  ScratchDir dir_;
  ScopedCurrentDir in_dir_;
  std::unique_ptr<Console> console_;
  Runtime rt_;
};

TEST_P(TrimmedCountsTest, CountsEveryRecordByItsTrimmedValue) {
  const struct {
    const char* value;
    uint32_t count;
  } cases[] = {
      {"Nature", 3},  // the deleted record 5 and the blank-filled record 7 included
      {" Nature", 1},
      {"nature", 1},
      {"", 1},
      {"Cell", 1},  // hidden by the filter, counted all the same
      {"Nature ", 0},
      {"Natur", 0},
      {"Nature  x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Count(c.value), c.count) << "'" << c.value << "'";
  EXPECT_EQ(rt_.RecNo(), 2u);  // nothing moved
  EXPECT_EQ(rt_.failures_raised(), 0);
}

// Each step changes the table, `jn` or not; the count after it is that of
// the table as it then stands.
TEST_P(TrimmedCountsTest, ACountFollowsEveryChangeThatReachesTheField) {
  EXPECT_EQ(Count("Nature"), 3u);
  rt_.DbGoto(1);
  rt_.FieldPut("id", Value("x"));
  EXPECT_EQ(Count("Nature"), 3u);
  rt_.FieldPut("jn", Value("Cell"));
  EXPECT_EQ(Count("Nature"), 2u);
  EXPECT_EQ(Count("Cell"), 2u);
  rt_.DbAppend();
  EXPECT_EQ(Count(""), 2u);
  rt_.FieldPut("jn", Value("Nature"));
  EXPECT_EQ(Count("Nature"), 3u);
  rt_.DbPack();  // record 5 goes
  EXPECT_EQ(Count("Nature"), 2u);
  // Another table in the area, then the first one again in another area.
  MakeTable("u", {"Nature"});
  EXPECT_EQ(Count("Nature"), 1u);
  EXPECT_EQ(Count("Cell"), 0u);
  rt_.DbSelectArea("2");
  rt_.DbUseArea("t");
  EXPECT_EQ(Count("Nature"), 2u);
  EXPECT_EQ(Count("Cell"), 2u);
}

// The same answers before any count, by reading the records, and after
// one, by the values counted; at end of file the record reads blank.
TEST_P(TrimmedCountsTest, TheCurrentRecordComparesAsItsTrimmedValue) {
  const std::vector<bool> nature = {true, false, false, false, true, false, true, false};
  const std::vector<bool> empty = {false, false, false, true, false, false, false, true};
  EXPECT_EQ(EqualsOnEachRecord("Nature"), nature);
  EXPECT_EQ(EqualsOnEachRecord(""), empty);
  Count("Nature");
  EXPECT_EQ(EqualsOnEachRecord("Nature"), nature);
  EXPECT_EQ(EqualsOnEachRecord(""), empty);
  rt_.DbGoto(7);
  rt_.FieldPut("jn", Value("Cell"));
  EXPECT_EQ(EqualsOnEachRecord("Nature"), (std::vector<bool>{true, false, false, false, true, false, false, false}));
}

// A field that is not a character field is compared as trim() gives it,
// a number as its text; a name that is no field is the variable.
TEST_P(TrimmedCountsTest, OtherFieldsAndVariablesCompareAsTrimGivesThem) {
  for (const uint32_t recno : {1u, 3u}) {
    rt_.DbGoto(recno);
    rt_.FieldPut("n", Value(Number::Integer(7)));
  }
  const Value seven = Trim(rt_.Get("n"));
  ASSERT_TRUE(seven.IsText());
  EXPECT_EQ(rt_.CountTrimmedMatches("n", seven, kCondition), 2u);
  EXPECT_TRUE(rt_.TrimmedFieldEquals("n", seven));
  rt_.Set("vx", Value("ab  "));
  EXPECT_EQ(rt_.CountTrimmedMatches("vx", Value("ab"), kCondition), 7u);
  EXPECT_EQ(rt_.failures_raised(), 0);
}

// A value that is not a text is compared on every record, and each
// comparison fails as the condition's would.
TEST_P(TrimmedCountsTest, AValueThatIsNoTextFailsOnEveryRecord) {
  EXPECT_EQ(rt_.CountTrimmedMatches("jn", Value(Number::Integer(1)), kCondition), 0u);
  EXPECT_EQ(rt_.failures_raised(), 7);
  EXPECT_EQ(rt_.RecNo(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Ways, TrimmedCountsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Fast"; });

}  // namespace
}  // namespace tables
