// A table written here is read back by an independent reader of the file
// format (a Python module), which must see the fields and values stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tables/dbf_table.h"
#include "tests/support.h"
#include "tests/unit/sinks.h"

namespace tables {
namespace {

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;

// The interpreter is called by absolute path; if it is missing or cannot import the reader module,
// the probe below fails and the test is skipped rather than failed.
constexpr const char* kPython = "/usr/bin/python3";

using testing_support::RecordingSink;

// Two parent_path steps from this source's own path reach the tests directory, so the dump script
// is looked up under tests/tools. The result depends on __FILE__ naming this file where it lies in
// the tree.
std::string DumpScript() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "tools" / "dbf_dump.py").string();
}

TEST(DbfInteropTest, AnIndependentReaderSeesWhatWasStored) {
  ScratchDir dir;
  // Any exit code other than 0 from "-c import dbfread" counts as the reader being unavailable.
  if (RunProgram(kPython, dir.path(), "", {"-c", "import dbfread"}).exit_code != 0) {
    GTEST_SKIP() << kPython << " cannot import dbfread";
  }
  const std::string path = dir / "t.dbf";
  RecordingSink sink;
  // One field of each of five types. The memo field makes Create put a memo file beside t.dbf,
  // which the reader must find to print NOTE.
  ASSERT_TRUE(DbfTable::Create(path,
                               {{"NAME", 'C', 10, 0},
                                {"PRICE", 'N', 7, 2},
                                {"DAY", 'D', 8, 0},
                                {"OK", 'L', 1, 0},
                                {"NOTE", 'M', 10, 0}},
                               sink));
  {
    OpenStatus status;
    auto table = DbfTable::Open(path, ShareMode::kExclusive, sink, &status);
    ASSERT_EQ(status, OpenStatus::kOpened);
    uint32_t r = table->AppendBlank();
    table->PutField(r, 0, Value("Alpha"), sink);
    // 12.345 is given three decimals but the field is N7.2, so it is stored rounded and the dump
    // expects 12.35. The integer -3 in the second record reads back as -3.0.
    table->PutField(r, 1, Value(Number::Numeric(12.345, 3)), sink);
    table->PutField(r, 2, Value(Date{"20240305"}), sink);
    table->PutField(r, 3, Value(true), sink);
    table->PutField(r, 4, Value("first note"), sink);
    r = table->AppendBlank();
    table->PutField(r, 0, Value("Beta"), sink);
    table->PutField(r, 1, Value(Number::Integer(-3)), sink);
    table->PutField(r, 2, Value(Date{"19991231"}), sink);
    table->PutField(r, 3, Value(false), sink);
    table->PutField(r, 4, Value("two\nlines"), sink);
    // Only the second record is deleted; the dump still prints its values under "deleted", so
    // deletion keeps the record's bytes.
    table->SetDeleted(r, true);
    // The table is closed and released inside the block, so the file is complete before the other
    // process reads it.
    ASSERT_TRUE(table->Close());
  }
  ASSERT_TRUE(sink.failures.empty());

  // The script gets a relative name and runs in the scratch directory, so "t.dbf" resolves to the
  // table written above.
  const RunResult dump = RunProgram(kPython, dir.path(), "", {DumpScript(), "t.dbf"});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(dump.out,
            "field NAME C 10 0\n"
            "field PRICE N 7 2\n"
            "field DAY D 8 0\n"
            "field OK L 1 0\n"
            "field NOTE M 10 0\n"
            "live NAME='Alpha' PRICE=12.35 DAY=2024-03-05 OK=True NOTE='first note'\n"
            "deleted NAME='Beta' PRICE=-3.0 DAY=1999-12-31 OK=False NOTE='two\\nlines'\n");
}

}  // namespace
}  // namespace tables
