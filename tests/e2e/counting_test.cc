// The counting of the export's lines per journal, seen in the "downld" that
// a whole run leaves: of each run of equal trimmed names in index order the
// first record stays, holding the count of its name; the others are gone.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/run_checks.h"

namespace e2e {
namespace {

using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

struct CountingCase {
  const char* name;
  std::vector<std::string> lines;  // the export after its heading
  std::vector<Row> rows;           // "downld" after the run
};

// A failing case is named, not dumped as bytes.
void PrintTo(const CountingCase& c, std::ostream* os) { *os << c.name; }

std::string Lines(const std::vector<std::string>& lines) {
  std::string csv = "Source title,Link,Cited by\n";
  for (const std::string& line : lines) csv += line + "\n";
  return csv;
}

std::vector<CountingCase> CountingCases() {
  // Two names with one 100-byte index key, differing after it.
  const std::string key(100, 'P');
  const std::string a = key + "a", b = key + "b", full(254, 'X');
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("Nature,l" + std::to_string(i) + ",7");
  return {
      {"TenOfOneName", ten, {DownloadRow("Nature", "l1", "   10")}},
      {"SingleRecord", {"Nature,l1,5"}, {DownloadRow("Nature", "l1", "    1")}},
      {"NoRecords", {}, {}},
      // Trailing blanks make no other name; case and a leading blank do.
      {"TrailingBlanksCaseAndLeadingBlanks",
       {"Nature,l1,0", "nature,l2,0", "\"Nature   \",l3,0", "\" Nature\",l4,0", "nature,l5,0"},
       {DownloadRow("Nature", "l1", "    2"), DownloadRow("nature", "l2", "    2"),
        DownloadRow(" Nature", "l4", "    1")}},
      {"BlankNamesAreOneJournal",
       {"Nature,l1,0", "", ",l3,0", "Nature,l4,0"},
       {DownloadRow("Nature", "l1", "    2"), DownloadRow("", "", "    2")}},
      {"FullWidthName", {full + ",l1,0", full + ",l2,0"}, {DownloadRow(full, "l1", "    2")}},
      // Equal keys stand in record order, so A, B, A are three runs.
      {"NamesDifferingAfterTheKeyABA",
       {a + ",l1,0", b + ",l2,0", a + ",l3,0"},
       {DownloadRow(a, "l1", "    2"), DownloadRow(b, "l2", "    1"), DownloadRow(a, "l3", "    2")}},
      // The second A is removed, yet still counted for the last A.
      {"NamesDifferingAfterTheKeyAABA",
       {a + ",l1,0", a + ",l2,0", b + ",l3,0", a + ",l4,0"},
       {DownloadRow(a, "l1", "    3"), DownloadRow(b, "l3", "    1"), DownloadRow(a, "l4", "    3")}},
  };
}

void WriteBasic(const ScratchDir& dir) {
  WriteFile(dir / "basic.dbf", BasicBytes({{"J1", "Cell", "10,20", "1,2,3"}}));
  WriteFile(dir / "header.txt", "<svg>");
}

class CountingTest : public testing::TestWithParam<CountingCase> {};

TEST_P(CountingTest, DownloadTableAfterTheRun) {
  const CountingCase& c = GetParam();
  ScratchDir dir;
  WriteBasic(dir);
  WriteFile(dir / "scopus.csv", Lines(c.lines));
  const RunResult run = RunTarnvel(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  ExpectTableFile(dir / "downld.dbf", DownloadBytes(c.rows));
}

INSTANTIATE_TEST_SUITE_P(Cases, CountingTest, testing::ValuesIn(CountingCases()),
                         [](const testing::TestParamInfo<CountingCase>& info) { return info.param.name; });

// A count that does not fit its five positions is reported where it is
// stored; passed over, the one record left keeps a blank `count`.
TEST(CountingOverflowTest, HundredThousandOfOneName) {
  ScratchDir dir;
  WriteBasic(dir);
  std::string csv = "Source title,Link,Cited by\n";
  for (int i = 0; i < 100000; ++i) csv += "Nature,l,1\n";
  WriteFile(dir / "scopus.csv", csv);
  const RunResult run = RunTarnvel(dir.path(), Ignores(1));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ErrorReports(run.err),
            (std::vector<std::string>{"Run-time error 205 in tarnvel, module TARNVEL line 51;DBFIDX:FieldPut();"
                                      "numeric field overflow in assign;100000.00 = 100000 > N5.0 field;"
                                      "RTE 205 (illegal field value)"}));
  ExpectTableFile(dir / "downld.dbf", DownloadBytes({DownloadRow("Nature", "l", "     ")}));
}

}  // namespace
}  // namespace e2e
