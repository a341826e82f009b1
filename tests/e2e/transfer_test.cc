// The transfer of the counts onto the reference journals, seen in the
// `count` of every "analyze" record that a whole run leaves: which export
// names match a reference name, and whose count remains when several do.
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

constexpr size_t kCountField = 4;  // ID, JN, TRANS, RGB, COUNT, PERC
constexpr const char* kBlank = "     ";

struct TransferCase {
  const char* name;
  int jn_width;
  std::vector<std::string> reference;  // the names in "basic", in record order
  std::vector<std::string> lines;      // the export's names, one line each, after the heading
  std::vector<std::string> counts;     // `count` of each "analyze" record, as stored
  int deleted_record = 0;              // a record of "basic" marked deleted, from 1; 0 for none
};

// A failing case is named, not dumped as bytes.
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Times(int n, const std::string& name) { return std::vector<std::string>(n, name); }

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<TransferCase> TransferCases() {
  const std::string r40 = std::string(39, 'R') + "s";  // fills a 40-wide `jn`
  const std::string s30 = std::string(29, 'S') + "t";  // leaves 10 blanks in it
  const std::string a120 = std::string(110, 'A') + "0123456789";
  const std::string b_same_key = std::string(100, 'A') + "different";
  return {
      {"EveryJournalOfTheExportIsReferenced",
       150,
       {"Nature", "Science", "Cell"},
       {"Nature", "Cell", "Nature"},
       {"    2", kBlank, "    1"}},
      {"CaseLeadingBlankOrAnyOtherByteMatchNothing",
       150,
       {"Nature", "Cell"},
       {"nature", "\" Nature\"", "Naturf", "Nature Reviews", "Cell"},
       {kBlank, "    1"}},
      {"NarrowJnFilledToItsWidthMatchesALongerName", 40, {r40}, Times(2, r40 + std::string(20, 'x')), {"    2"}},
      {"NarrowJnWithFillingBlanksMatchesOnlyTheName", 40, {s30}, Join({Times(2, s30 + "X"), {s30}}), {"    1"}},
      // B shares A's 100-byte key and stands later: its count replaces A's.
      {"LastMatchInIndexOrderRemains", 120, {a120}, Join({Times(5, a120), Times(3, b_same_key)}), {"    3"}},
      // The blank after the shorter name sorts before the colon.
      {"LongerNameSortsAfterTheBlankPaddedOne", 40, {r40}, Join({{r40 + ":more"}, Times(2, r40)}), {"    1"}},
      // Byte order: blank < "Z" < "a"; neither record order nor case order.
      {"IndexOrderIsByteOrder", 3, {"ABC"}, Join({Times(3, "ABCa"), Times(2, "ABCZ"), {"ABC"}}), {"    3"}},
      {"SameReferenceNameTwiceTheFirstGetsIt",
       150,
       {"X1", "X2", "X3", "Nature", "X5", "X6", "X7", "X8", "Nature"},
       Times(2, "Nature"),
       {kBlank, kBlank, kBlank, "    2", kBlank, kBlank, kBlank, kBlank, kBlank}},
      {"DeletedReferenceJournalGetsItsCount", 150, {"Nature", "Cell"}, {"Nature"}, {"    1", kBlank}, 1},
      {"EmptyExport", 150, {"Nature", "Cell"}, {}, {kBlank, kBlank}},
      {"EmptyReference", 150, {}, {"Nature"}, {}},
  };
}

class TransferTest : public testing::TestWithParam<TransferCase> {};

TEST_P(TransferTest, CountsInAnalyze) {
  const TransferCase& c = GetParam();
  ScratchDir dir;
  std::vector<Journal> journals;
  for (size_t i = 0; i < c.reference.size(); ++i) {
    journals.push_back(
        {"J" + std::to_string(i + 1), c.reference[i], "10,20", "1,2,3", static_cast<int>(i + 1) == c.deleted_record});
  }
  WriteFile(dir / "basic.dbf", BasicBytes(journals, c.jn_width));
  std::string csv = "Source title,Link,Cited by\n";
  for (const std::string& name : c.lines) csv += name + ",l,0\n";
  WriteFile(dir / "scopus.csv", csv);
  WriteFile(dir / "header.txt", "<svg>");
  const RunResult run = RunTarnvel(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const TableFile analyze = ReadTable(dir / "analyze.dbf");
  ASSERT_EQ(analyze.record_count, c.counts.size());
  ASSERT_EQ(analyze.rows.size(), c.counts.size());
  std::vector<std::string> counts;
  for (const Row& row : analyze.rows) counts.push_back(row.values.at(kCountField));
  EXPECT_EQ(counts, c.counts);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferTest, testing::ValuesIn(TransferCases()),
                         [](const testing::TestParamInfo<TransferCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
