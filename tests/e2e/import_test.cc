// The import of the export into "downld", case by case. Each run has no
// "basic", so its first report after the import comes at the structure
// copy; aborted there, the run leaves "downld" as the import and the pack
// made it, with the third column's numbers still in `count`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/background_run.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/run_checks.h"

namespace e2e {
namespace {

using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr const char* kNoBasic =
    "Run-time error 322 in TARNVEL(29);No database opened;COPY STRUCT EXTE:;area has no database in use";

std::string Overflow(const std::string& text) {
  return "Run-time error 205 in tarnvel, module TARNVEL line 20;DBFIDX:FieldPut();" + text +
         ";RTE 205 (illegal field value)";
}

// `value` is the overflowing value as read: its first 20 bytes are shown.
std::string CharOverflow(const std::string& value, int trimmed_length) {
  return Overflow("Character field overflow, loosing data;'" + value.substr(0, 20) +
                  "...' trimmed lenght=" + std::to_string(trimmed_length) + " > C254.0 field");
}

std::string NumberOverflow(const std::string& as_read, const std::string& whole) {
  return Overflow("numeric field overflow in assign;" + as_read + " = " + whole + " > N5.0 field");
}

// A read whose text is empty gives a record with every field blank.
Row BlankRow() { return DownloadRow("", "", "     "); }

// The `count` of a line that lacks the third column: it reads as 0, but
// whether the field holds that number or stays blank is not settled, so
// either is taken.
const std::string kReadsAsZero = "<0?0>";

// `expected` with each kReadsAsZero replaced by the bytes that `actual`
// holds there when they read as 0.
std::vector<Row> TakeZeroCounts(std::vector<Row> expected, const TableFile& actual) {
  for (size_t r = 0; r < expected.size() && r < actual.rows.size(); ++r) {
    std::string& count = expected[r].values[2];
    const std::string& stored = actual.rows[r].values[2];
    if (count == kReadsAsZero && (stored == "     " || stored == "    0")) count = stored;
  }
  return expected;
}

struct ImportCase {
  const char* name;
  std::string csv;
  std::vector<Row> rows;             // "downld" after the pack
  std::vector<std::string> reports;  // those of the import, in order
};

// A failing case is named, not dumped as bytes.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

std::vector<ImportCase> ImportCases() {
  const std::string a254(254, 'A'), a255(255, 'A'), b250(250, 'B'), c400(400, 'C'), l300(300, 'L');
  const std::string long_heading = "Source title,Link,Cited by," + std::string(1648 - 27, 'x');
  const std::string full_read_1 = "Name,l,1," + std::string(1648 - 9, 'z');
  const std::string long_line = "Name,l,2," + std::string(1648 - 9, 'z') + "Tail,t,3," + std::string(352 - 9, 'z');
  return {
      {"EmptyFile", "", {}, {}},
      {"HeadingOnly", "Source title,Link,Cited by\n", {}, {}},
      {"FirstLineGoesWhateverItHolds", "Nature,l1,1\nCell,l2,2\n", {DownloadRow("Cell", "l2", "    2")}, {}},
      {"BlankFirstLineKeepsTheHeading",
       "\nSource title,Link,Cited by\nNature,l,1\n",
       {DownloadRow("Source title", "Link", "    0"), DownloadRow("Nature", "l", "    1")},
       {}},
      {"CrLfAndLfAndNoLastLineEnd",
       "h\r\nNature,l1,1\r\nCell,l2,2\nScience,l3,3",
       {DownloadRow("Nature", "l1", "    1"), DownloadRow("Cell", "l2", "    2"),
        DownloadRow("Science", "l3", "    3")},
       {}},
      {"BlankReadsGiveBlankRecords",
       "h\nNature,l1,1\x1a\r\n\nCell,l2,2\n\r\n\x1a",
       {DownloadRow("Nature", "l1", "    1"), BlankRow(), DownloadRow("Cell", "l2", "    2"), BlankRow(), BlankRow()},
       {}},
      {"OnlyBlankReads", "\n\n\r\n", {BlankRow(), BlankRow()}, {}},
      // Only a line feed ends a read: the heading is a first read of 1,648
      // bytes, and the CR-separated rest is one more, parsed as one line.
      {"CrOnlyIsOneLongLine", long_heading + "Nature,l,1\rScience,m,2\r", {DownloadRow("Nature", "l", "    1")}, {}},
      {"ReadsOf1648Bytes",
       "h\n" + full_read_1 + "\n" + long_line + "\n",
       {DownloadRow("Name", "l", "    1"), BlankRow(), DownloadRow("Name", "l", "    2"),
        DownloadRow("Tail", "t", "    3")},
       {}},
      {"Quotes",
       "h\n\"Nature, London\",\"l,1\",1\n\"a\"\"b\",l,2\n  \"Nat,ure\",l,3\n\"Cell\"x,\"y\"z,4\n",
       {DownloadRow("Nature, London", "l,1", "    1"), DownloadRow("a", "l", "    2"),
        DownloadRow("\"Nat", "ure\"", "    0"), DownloadRow("Cell", "y", "    4")},
       {}},
      {"UnclosedQuoteTakesTheRestOfTheLine",
       "h\n\"Nature, London,l,1\nCell,l,2\n",
       {DownloadRow("Nature, London,l,1", "", kReadsAsZero), DownloadRow("Cell", "l", "    2")},
       {}},
      {"QuotedLineBreakStartsARecord",
       "h\n\"Nature\nLondon\",l,1\n",
       {DownloadRow("Nature", "", kReadsAsZero), DownloadRow("London\"", "l", "    1")},
       {}},
      {"NulEndsTheText",
       std::string("h\nNa\0ture,l,1\nCell,l,2\n", 23),
       {DownloadRow("Na", "", kReadsAsZero), DownloadRow("Cell", "l", "    2")},
       {}},
      {"ThirdColumnNumbers",
       "h\nJ1,l,12\nJ2,l,\"12\"\nJ3,l,2.5\nJ4,l,-2.5\nJ5,l,1e3\nJ6,l,12abc\nJ7,l,abc\nJ8,l,99999.4\n"
       "J9,l,-9999\nJ10,l, \t+7\nJ11,l,0000000000123\nJ12,l,1.5E2\nJ13,l,99999.5\nJ14,l,100000\n"
       "J15,l,-10000\nJ16,l,-9999.5\nJ17,l,\n",
       {DownloadRow("J1", "l", "   12"), DownloadRow("J2", "l", "    0"), DownloadRow("J3", "l", "    3"),
        DownloadRow("J4", "l", "   -3"), DownloadRow("J5", "l", " 1000"), DownloadRow("J6", "l", "   12"),
        DownloadRow("J7", "l", "    0"), DownloadRow("J8", "l", "99999"), DownloadRow("J9", "l", "-9999"),
        DownloadRow("J10", "l", "    7"), DownloadRow("J11", "l", "    0"), DownloadRow("J12", "l", "  150"),
        DownloadRow("J13", "l", "     "), DownloadRow("J14", "l", "     "), DownloadRow("J15", "l", "     "),
        DownloadRow("J16", "l", "     "), DownloadRow("J17", "l", "    0")},
       {NumberOverflow("99999.50", "100000"), NumberOverflow("100000.00", "100000"),
        NumberOverflow("-10000.00", "-10000"), NumberOverflow("-9999.50", "-10000")}},
      {"NameAndLinkLengths",
       "h\n" + a254 + ",l,1\n" + a255 + ",l,2\n\"" + b250 + "          \",l,3\n" + c400 + ",l,4\nJ," + l300 + ",5\n",
       {DownloadRow(a254, "l", "    1"), DownloadRow(a255.substr(0, 254), "l", "    2"),
        DownloadRow(b250, "l", "    3"), DownloadRow(c400.substr(0, 254), "l", "    4"),
        DownloadRow("J", l300.substr(0, 254), "    5")},
       {CharOverflow(a255, 255), CharOverflow(c400, 304), CharOverflow(l300, 300)}},
      // One report per value, the heading's as well, each passed over.
      {"OneReportPerValue",
       a255 + ",l,100000\n" + a255 + "," + l300 + ",123456\nNature,l,1\n",
       {DownloadRow(a255.substr(0, 254), l300.substr(0, 254), "     "), DownloadRow("Nature", "l", "    1")},
       {CharOverflow(a255, 255), NumberOverflow("100000.00", "100000"), CharOverflow(a255, 255),
        CharOverflow(l300, 300), NumberOverflow("123456.00", "123456")}},
  };
}

class ImportTest : public testing::TestWithParam<ImportCase> {};

TEST_P(ImportTest, DownloadTableAfterThePack) {
  const ImportCase& c = GetParam();
  ScratchDir dir;
  WriteFile(dir / "scopus.csv", c.csv);
  const RunResult run = RunTarnvel(dir.path(), Ignores(static_cast<int>(c.reports.size())) + "a");
  EXPECT_EQ(run.exit_code, 2);
  std::vector<std::string> expected = c.reports;
  expected.push_back(kNoBasic);
  EXPECT_EQ(ErrorReports(run.err), expected);
  ExpectTableFile(dir / "downld.dbf", DownloadBytes(TakeZeroCounts(c.rows, ReadTable(dir / "downld.dbf"))));
}

// A report far into a long export, answered with Abort: the table holds
// every read before it and the reported one with the fields before the
// overflowing value stored, that value and the fields after it left blank,
// and nothing of the reads after it; whichever value overflows.
TEST(ImportAbortTest, AbortAtAReportKeepsExactlyTheReadsBeforeIt) {
  constexpr int kReads = 6000, kReported = 4500;
  const std::string a255(255, 'A'), l300(300, 'L');
  const std::vector<std::string> reports = {CharOverflow(a255, 255), CharOverflow(l300, 300),
                                            NumberOverflow("100000.00", "100000")};
  for (size_t column = 0; column < reports.size(); ++column) {
    SCOPED_TRACE("overflow in column " + std::to_string(column));
    std::string csv;
    std::vector<Row> rows;
    for (int i = 1; i <= kReads; ++i) {
      std::vector<std::string> values = {"J" + std::to_string(i % 37), "l" + std::to_string(i),
                                         std::to_string(i % 1000)};
      if (i == kReported) values[column] = std::vector<std::string>{a255, l300, "100000"}[column];
      csv += values[0] + "," + values[1] + "," + values[2] + "\n";
      if (i > kReported) continue;
      if (i == kReported) values.resize(column);  // the values stored before the report
      values.resize(3);
      rows.push_back(DownloadRow(values[0], values[1], std::string(5 - values[2].size(), ' ') + values[2]));
    }
    ScratchDir dir;
    WriteFile(dir / "scopus.csv", csv);
    const RunResult run = RunTarnvel(dir.path(), "a");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(ErrorReports(run.err), std::vector<std::string>{reports[column]});
    ExpectTableFile(dir / "downld.dbf", DownloadBytes(rows));
  }
}

// While the report of an early line waits for its key, the export is cut
// short or written over in place: the records come from the export as it
// was read, the ones after the report as much as the ones before it.
struct ChangeCase {
  const char* name;
  void (*change)(const std::filesystem::path& path, const std::string& csv);
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChanges[] = {
    {"Unchanged", [](const std::filesystem::path&, const std::string&) {}},
    {"Truncated", [](const std::filesystem::path& path, const std::string&) { std::filesystem::resize_file(path, 0); }},
    {"WrittenOver",
     [](const std::filesystem::path& path, const std::string& csv) {
       std::string other(csv.size(), 'x');
       for (size_t i = 0; i < csv.size(); ++i) {
         if (csv[i] == '\n') other[i] = '\n';
       }
       std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
       file.write(other.data(), static_cast<std::streamsize>(other.size()));
     }},
};

class ExportChangedTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(ExportChangedTest, RecordsAreTheExportAsItWasRead) {
  constexpr int kReads = 30, kReported = 3;
  std::string csv = "\"Source title\",\"Link\",\"Cited by\"\n";
  std::vector<Row> rows;
  for (int i = 1; i <= kReads; ++i) {
    const std::string name = "Journal " + std::to_string(i % 4), link = "https://example.org/" + std::to_string(i);
    const std::string count = i == kReported ? "1234567" : std::to_string(i);
    csv += "\"" + name + "\",\"" + link + "\"," + count + "\n";
    rows.push_back(DownloadRow(name, link, i == kReported ? "     " : std::string(5 - count.size(), ' ') + count));
  }
  ScratchDir dir, logs;
  WriteFile(dir / "scopus.csv", csv);
  BackgroundRun run(dir.path(), logs.path(), /*keys_later=*/true);
  ASSERT_TRUE(WaitForReport(run));
  GetParam().change(dir / "scopus.csv", csv);
  run.Answer(Ignores(1) + "a");
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(ErrorReports(result.err),
            (std::vector<std::string>{NumberOverflow("1234567.00", "1234567"), kNoBasic}));
  ExpectTableFile(dir / "downld.dbf", DownloadBytes(rows));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportChangedTest, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Cases, ImportTest, testing::ValuesIn(ImportCases()),
                         [](const testing::TestParamInfo<ImportCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
