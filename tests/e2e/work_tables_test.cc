// The work tables that a run leaves: the structure table "temp", the empty
// "downld" and "analyze" filled from "basic", compared byte for byte; the
// failures of building them, compared report line by report line; and the
// same tables as an independent reader of the file format sees them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/run_checks.h"

namespace e2e {
namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

const std::string kBasicDate("\x7c\x01\x02", 3);
constexpr const char* kHeading = "\"Source title\",\"Link\",\"Cited by\"\n";

std::vector<FieldDef> StructureFields() {
  return {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 4, 0}};
}

// `dec` "" leaves FIELD_DEC blank.
Row StructureRow(const std::string& name, const std::string& type, int len, const std::string& dec) {
  return {{Chars(name, 10), Chars(type, 1), Num(std::to_string(len), 3), dec.empty() ? Chars("", 4) : Num(dec, 4)}};
}

// The second "temp": one record per field of "basic" as its header stores
// it, a character width split into width mod 256 and width / 256, then the
// routine's own two records.
std::string SecondTempBytes(const std::vector<FieldDef>& basic_fields) {
  std::vector<Row> rows;
  for (const FieldDef& f : basic_fields) {
    const bool chars = f.type == 'C';
    rows.push_back(StructureRow(f.name, std::string(1, f.type), chars ? f.width % 256 : f.width,
                                std::to_string(chars ? f.width / 256 : f.decimals)));
  }
  rows.push_back(StructureRow("count", "n", 5, ""));
  rows.push_back(StructureRow("perc", "n", 6, "2"));
  return TableBytes(StructureFields(), rows);
}

std::vector<FieldDef> AnalyzeFields(const std::vector<FieldDef>& basic_fields) {
  std::vector<FieldDef> fields = basic_fields;
  for (FieldDef& f : fields) {
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  fields.push_back({"COUNT", 'N', 5, 0});
  fields.push_back({"PERC", 'N', 6, 2});
  return fields;
}

// "analyze" holding `rows` (the values of the fields of "basic"), with
// `count` and `perc` blank, as after a run on an export without data lines.
std::string AnalyzeBytes(const std::vector<FieldDef>& basic_fields, std::vector<Row> rows) {
  for (Row& row : rows) {
    row.values.push_back(Chars("", 5));
    row.values.push_back(Chars("", 6));
  }
  return TableBytes(AnalyzeFields(basic_fields), rows);
}

Row BasicRow(const std::string& id, const std::string& jn, int jn_width, bool deleted = false) {
  return {{Chars(id, 10), Chars(jn, jn_width), Chars("10,20", 20), Chars("1,2,3", 15)}, deleted};
}

void WriteInputs(const ScratchDir& dir, const std::string& basic) {
  WriteFile(dir / "basic.dbf", basic);
  WriteFile(dir / "scopus.csv", kHeading);
  WriteFile(dir / "header.txt", "<svg>");
}

struct TablesCase {
  const char* name;
  std::vector<FieldDef> basic_fields;
  std::vector<Row> basic_rows;
  std::vector<Row> analyze_rows;  // the values of the fields of "basic" in "analyze"
};

// A failing case is named, not dumped as bytes.
void PrintTo(const TablesCase& c, std::ostream* os) { *os << c.name; }

std::vector<FieldDef> With(std::vector<FieldDef> fields, const std::vector<FieldDef>& more) {
  fields.insert(fields.end(), more.begin(), more.end());
  return fields;
}

std::vector<TablesCase> TablesCases() {
  const std::string long_name(300, 'L');
  const auto basic_row = [](std::vector<std::string> values, bool deleted = false) { return Row{values, deleted}; };
  const std::vector<FieldDef> numbers =
      With(BasicFields(40), {{"SIZE", 'N', 5, 0}, {"SHARE", 'N', 6, 2}, {"SEEN", 'D', 8, 0}, {"OK", 'L', 1, 0}});
  const auto journal = [](const std::string& id, const std::string& jn) {
    return std::vector<std::string>{Chars(id, 10), Chars(jn, 40), Chars("10,20", 20), Chars("1,2,3", 15)};
  };
  const auto plus = [](std::vector<std::string> values, const std::vector<std::string>& more) {
    values.insert(values.end(), more.begin(), more.end());
    return values;
  };
  return {
      {"DeletedRecordsAreCarriedOver",
       BasicFields(150),
       {BasicRow("J1", "Nature", 150), BasicRow("J2", "Science", 150, true), BasicRow("J3", "Cell", 150)},
       {BasicRow("J1", "Nature", 150), BasicRow("J2", "Science", 150, true), BasicRow("J3", "Cell", 150)}},
      {"JnThreeHundredWide", BasicFields(300), {BasicRow("J1", long_name, 300)}, {BasicRow("J1", long_name, 300)}},
      {"FieldOf256",
       With(BasicFields(40), {{"NOTE", 'C', 256, 0}}),
       {basic_row(plus(journal("J1", "Nature"), {Chars("a note", 256)}))},
       {basic_row(plus(journal("J1", "Nature"), {Chars("a note", 256)}))}},
      // Numbers are written anew in their own width: "007" as 7, blank as 0.
      {"NumbersAreWrittenAnew",
       numbers,
       {basic_row(plus(journal("J1", "Nature"), {"  007", "   1.5", "20240305", "T"})),
        basic_row(plus(journal("J2", "Cell"), {"     ", "  -2.5", "19991231", "F"}), true)},
       {basic_row(plus(journal("J1", "Nature"), {"    7", "  1.50", "20240305", "T"})),
        basic_row(plus(journal("J2", "Cell"), {"    0", " -2.50", "19991231", "F"}), true)}},
      {"NoRecords", BasicFields(150), {}, {}},
      // The copy pairs names as the headers store them: "jn" is not "JN".
      {"LowerCaseNamesCopyNoRecord",
       {{"id", 'C', 10, 0}, {"jn", 'C', 150, 0}, {"trans", 'C', 20, 0}, {"rgb", 'C', 15, 0}},
       {BasicRow("J1", "Nature", 150)},
       {}},
  };
}

class WorkTablesTest : public testing::TestWithParam<TablesCase> {};

// A first run and a second one in the same directory leave the same tables:
// the second replaces the files of the first instead of extending them.
TEST_P(WorkTablesTest, RunLeavesTheTablesByteForByte) {
  const TablesCase& c = GetParam();
  ScratchDir dir;
  WriteInputs(dir, TableBytes(c.basic_fields, c.basic_rows, kBasicDate));
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    const RunResult run = RunTarnvel(dir.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    ExpectTableFile(dir / "temp.dbf", SecondTempBytes(c.basic_fields));
    ExpectTableFile(dir / "downld.dbf", DownloadBytes({}));
    ExpectTableFile(dir / "analyze.dbf", AnalyzeBytes(c.basic_fields, c.analyze_rows));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkTablesTest, testing::ValuesIn(TablesCases()),
                         [](const testing::TestParamInfo<TablesCase>& info) { return info.param.name; });

// Stopped at the import, a run shows the first structure table, which the
// second one replaces later: three records with the type letters in lower
// case and FIELD_DEC blank, beside "downld" created from it, still empty.
TEST(WorkTablesFailureTest, AbortAtTheImportLeavesTheFirstStructureTable) {
  ScratchDir dir;
  const RunResult run = RunTarnvel(dir.path(), "a");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(ErrorReports(run.err),
            (std::vector<std::string>{"I/O error 101 in TARNVEL(20);file open error;file 'scopus.csv'"}));
  const std::string temp = TableBytes(
      StructureFields(),
      {StructureRow("jn", "c", 254, ""), StructureRow("link", "c", 254, ""), StructureRow("count", "n", 5, "")});
  ASSERT_EQ(temp.size(), 161u + 3 * 19);
  ExpectTableFile(dir / "temp.dbf", temp);
  ASSERT_EQ(DownloadBytes({}).size(), 129u);  // the header alone
  ASSERT_EQ(ReadTable(dir / "downld.dbf").record_length, 514u);
  ExpectTableFile(dir / "downld.dbf", DownloadBytes({}));
  EXPECT_FALSE(std::filesystem::exists(dir / "analyze.dbf"));
}

struct VersionCase {
  const char* name;
  uint8_t version;
  std::vector<std::string> reports;  // empty: "basic" is read as usual
};

// A failing case is named, not dumped as bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

std::vector<VersionCase> VersionCases() {
  const std::vector<std::string> missing = MissingBasicReports(1);
  const auto refused = [&](const std::string& hex) {
    std::vector<std::string> reports = {"Run-time error 326 in tarnvel, module TARNVEL line 27;DBFIDX:Init();"
                                        "the file has 0x" + hex + " as version code;" +
                                        "RTE 326 (Wrong version of DBF file)"};
    reports.insert(reports.end(), missing.begin(), missing.end());
    return reports;
  };
  return {{"Plain", 0x03, {}},
          {"WithMemoBit", 0x83, {}},
          {"WithBinaryBit", 0x33, {}},
          {"Four", 0x04, {}},
          {"Five", 0x05, {}},
          {"F5", 0xF5, {}},
          {"Two", 0x02, refused("2")},
          {"Thirty", 0x30, refused("30")},
          {"FortyThree", 0x43, refused("43")}};
}

class BasicVersionTest : public testing::TestWithParam<VersionCase> {};

// An accepted version byte reads "basic" as any other; a refused one leaves
// the work area empty as a missing "basic" does. The tables written carry
// the version byte of a plain table whatever "basic" had.
TEST_P(BasicVersionTest, AcceptsOrRefuses) {
  const VersionCase& c = GetParam();
  ScratchDir dir;
  const std::vector<Row> rows = {BasicRow("J1", "Nature", 150)};
  WriteFile(dir / "basic.dbf", TableBytes(BasicFields(150), rows, kBasicDate, c.version));
  WriteFile(dir / "scopus.csv", std::string(kHeading) + "Nature,l,1\n");
  const RunResult run = RunTarnvel(dir.path(), Ignores(static_cast<int>(c.reports.size())));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ErrorReports(run.err), c.reports);
  if (c.reports.empty()) {
    std::vector<Row> analyze = {BasicRow("J1", "Nature", 150)};
    analyze[0].values.push_back(Num("1", 5));
    analyze[0].values.push_back(Num("0.00", 6));
    ExpectTableFile(dir / "analyze.dbf", TableBytes(AnalyzeFields(BasicFields(150)), analyze));
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir / "analyze.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "temp.dbf"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BasicVersionTest, testing::ValuesIn(VersionCases()),
                         [](const testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

struct HeaderCase {
  const char* name;
  // Rewrites the header of "basic" (its length at offset 8 included).
  std::string (*rewrite)(std::string bytes);
};

// A failing case is named, not dumped as bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

size_t HeaderLength(const std::string& bytes) {
  return static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
}

std::string WithHeaderLength(std::string bytes, size_t header_length) {
  bytes[8] = static_cast<char>(header_length & 0xFF);
  bytes[9] = static_cast<char>(header_length >> 8);
  return bytes;
}

std::vector<HeaderCase> HeaderCases() {
  return {
      {"TerminatorReplacedByNul",
       [](std::string b) {
         b[HeaderLength(b) - 1] = '\0';
         return b;
       }},
      {"TerminatorReplacedByBlank",
       [](std::string b) {
         b[HeaderLength(b) - 1] = ' ';
         return b;
       }},
      // Header length 32 + 32 n: the descriptors alone.
      {"NoRoomForTheTerminator",
       [](std::string b) {
         const size_t length = HeaderLength(b) - 1;
         b.erase(length, 1);
         return WithHeaderLength(b, length);
       }},
      // Header length 32 + 32 n + 5, the last five bytes NUL.
      {"HeaderLengthNotAlignedWithoutTerminator",
       [](std::string b) {
         const size_t length = HeaderLength(b);
         b[length - 1] = '\0';
         b.insert(length, 4, '\0');
         return WithHeaderLength(b, length + 4);
       }},
      // A terminator, then a slot's worth of padding, which is skipped.
      {"TerminatorThenPadding",
       [](std::string b) {
         const size_t length = HeaderLength(b);
         b.insert(length, 32, 'P');
         return WithHeaderLength(b, length + 32);
       }},
  };
}

class BasicHeaderTest : public testing::TestWithParam<HeaderCase> {};

// The fields of "basic" are the (header length - 32) / 32 descriptors,
// whole part, up to a slot that starts with the terminator 0x0D: a "basic"
// whose terminator is overwritten or missing gives the page and the tables
// of the plain one, and the run leaves it as it was.
TEST_P(BasicHeaderTest, GivesThePageOfThePlainTable) {
  const std::vector<FieldDef> fields = With(BasicFields(40), {{"SIZE", 'N', 5, 0}});
  const auto row = [](const std::string& id, const std::string& jn, const std::string& trans,
                      const std::string& rgb, const std::string& size, bool deleted = false) {
    return Row{{Chars(id, 10), Chars(jn, 40), Chars(trans, 20), Chars(rgb, 15), Num(size, 5)}, deleted};
  };
  const std::string plain = TableBytes(fields,
                                       {row("J1", "Nature", "10,20", "255,0,0", "7"),
                                        row("J2", "Science", "30,40", "0,255,0", "12", true),
                                        row("J3", "Cell", "50,60", "0,0,255", "3")},
                                       kBasicDate);
  const std::string rewritten = GetParam().rewrite(plain);
  ASSERT_NE(rewritten, plain);
  const std::string scopus = std::string(kHeading) + "Nature,l1,1\nCell,l2,1\nNature,l3,1\nScience,l4,1\n";

  ScratchDir plain_dir, dir;
  WriteFile(plain_dir / "basic.dbf", plain);
  WriteFile(dir / "basic.dbf", rewritten);
  for (const ScratchDir* d : {&plain_dir, &dir}) {
    WriteFile(*d / "scopus.csv", scopus);
    WriteFile(*d / "header.txt", ExampleHeader());
  }
  const std::map<std::string, std::string> inputs = InputsSnapshot(dir.path());
  const RunResult plain_run = RunTarnvel(plain_dir.path());
  ASSERT_EQ(plain_run.exit_code, 0);
  ASSERT_EQ(plain_run.err, "");
  const RunResult run = RunTarnvel(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(InputsSnapshot(dir.path()), inputs);
  const std::string page = ReadFile(plain_dir / "map.htm");
  ASSERT_NE(page.find("Nature"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "map.htm"), page);
  for (const char* table : {"analyze.dbf", "temp.dbf", "downld.dbf"}) {
    SCOPED_TRACE(table);
    ExpectTableFile(dir / table, ReadFile(plain_dir / table));
  }
  // "analyze" carries every field of "basic", SIZE as its last.
  const TableFile analyze = ReadTable(dir / "analyze.dbf");
  ASSERT_EQ(analyze.fields.size(), 7u);
  EXPECT_EQ(analyze.fields[4].name, "SIZE");
  ASSERT_EQ(analyze.rows.size(), 3u);
  EXPECT_EQ(analyze.rows[1].values[4], "   12");
}

INSTANTIATE_TEST_SUITE_P(Cases, BasicHeaderTest, testing::ValuesIn(HeaderCases()),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(WorkTablesFailureTest, MissingBasicReportsEachStepOnTheEmptyArea) {
  ScratchDir dir;
  WriteFile(dir / "scopus.csv", std::string(kHeading) + "Nature,l,1\n");
  const std::vector<std::string> expected = MissingBasicReports(1);
  const RunResult run = RunTarnvel(dir.path(), Ignores(static_cast<int>(expected.size())));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ErrorReports(run.err), expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "temp.dbf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "analyze.dbf"));
}

// The version byte of a dBase IV table with memo is reported as a warning
// at each opening of "basic", the open at line 27 and the copy's own at 41;
// the table is read all the same.
TEST(WorkTablesFailureTest, VersionEightBIsReportedAndRead) {
  ScratchDir dir;
  WriteFile(dir / "basic.dbf", TableBytes(BasicFields(150), {BasicRow("J1", "Nature", 150)}, kBasicDate, 0x8B));
  WriteFile(dir / "scopus.csv", kHeading);
  const RunResult run = RunTarnvel(dir.path(), Ignores(2));
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> reports = ErrorReports(run.err);
  ASSERT_EQ(reports.size(), 2u) << run.err;
  for (size_t i = 0; i < reports.size(); ++i) {
    const std::string first = "Run-time error 901 in tarnvel, module TARNVEL line " +
                              std::string(i == 0 ? "27" : "41") +
                              ";DBFIDX:Init();'dBASE IV/V' file format - some fields may be ignored;"
                              "and the .dbt memo file needs conversion to dBase3+;";
    EXPECT_EQ(reports[i].substr(0, first.size()), first);
    const std::string last = ";RTE 901 ((warning))";
    EXPECT_EQ(reports[i].substr(reports[i].size() - std::min(reports[i].size(), last.size())), last);
  }
  ExpectTableFile(dir / "analyze.dbf", AnalyzeBytes(BasicFields(150), {BasicRow("J1", "Nature", 150)}));
}

// A field of "basic" that table creation refuses for "analyze": nothing is
// created, and the copy then finds no table.
TEST(WorkTablesFailureTest, CreationRefusesAFieldOfBasic) {
  // Plain members: a FieldDef inside an initializer list trips a false
  // "maybe uninitialized" in GCC 12 at -O3.
  struct Case {
    const char* name;
    const char* field_name;
    char type;
    int width;
    int decimals;
    const char* report;
  };
  const std::string driver = "Run-time error 3";
  // With the 11 bytes of COUNT and PERC the record takes 65536 bytes.
  const int widest = 65535 - 1 - 85 - 11 + 1;
  const std::vector<Case> cases = {
      {"NumericWiderThan20",
       "SIZE", 'N', 21, 0,
       "20 in tarnvel, module TARNVEL line 40;DBFIDX:CreateDB();"
       "numeric field size exceeds 20 chars;RTE 320 (Illegal value)"},
      {"MoreThan18Decimals",
       "SIZE", 'N', 20, 19,
       "20 in tarnvel, module TARNVEL line 40;DBFIDX:CreateDB();"
       "numeric field size exceeds 20 chars;RTE 320 (Illegal value)"},
      {"UnknownType",
       "ODD", 'X', 4, 0,
       "17 in tarnvel, module TARNVEL line 40;DBFIDX:CreateDB();"
       "unknown field type 'X';RTE 317 (Illegal type)"},
      {"RecordTooLong",
       "BIG", 'C', widest, 0,
       "20 in tarnvel, module TARNVEL line 40;DBFIDX:CreateDB();"
       "record size exceeds 64Kb;RTE 320 (Illegal value)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteInputs(dir, TableBytes(With(BasicFields(40), {FieldDef{c.field_name, c.type, c.width, c.decimals}}), {}, kBasicDate));
    const RunResult run = RunTarnvel(dir.path(), Ignores(2) + "a");
    EXPECT_EQ(run.exit_code, 2);
    std::vector<std::string> reports = ErrorReports(run.err);
    if (reports.size() > 2) reports.resize(2);
    EXPECT_EQ(reports,
              (std::vector<std::string>{
                  driver + c.report,
                  "Run-time error 322 in TARNVEL(41);No database opened;APPEND FROM:;area has no database in use"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "analyze.dbf"));
  }
}

// A number of "basic" that does not fit its own field once written with the
// field's decimals: reported at the copy, and that field stays blank.
TEST(WorkTablesFailureTest, NumberThatDoesNotFitItsOwnField) {
  ScratchDir dir;
  const std::vector<FieldDef> fields = With(BasicFields(40), {{"SHARE", 'N', 5, 2}});
  const std::vector<std::string> journal = {Chars("J1", 10), Chars("Nature", 40), Chars("10,20", 20),
                                            Chars("1,2,3", 15)};
  Row row{journal};
  row.values.push_back("12345");
  WriteInputs(dir, TableBytes(fields, {row}, kBasicDate));
  const RunResult run = RunTarnvel(dir.path(), Ignores(1));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ErrorReports(run.err),
            (std::vector<std::string>{"Run-time error 205 in tarnvel, module TARNVEL line 41;DBFIDX:FieldPut();"
                                      "numeric field overflow in assign;12345.0000 = 12345.00 > N5.2 field;"
                                      "RTE 205 (illegal field value)"}));
  row.values.back() = "     ";
  ExpectTableFile(dir / "analyze.dbf", AnalyzeBytes(fields, {row}));
}

// A table file that cannot be created: here its new file cannot be made,
// as in a directory that has gone. Both reports come, the general one with
// the reason and the table driver's; the work area stays empty.
TEST(WorkTablesFailureTest, TableFileThatCannotBeCreated) {
  struct Case {
    const char* table;
    int line;
    std::vector<std::string> then;  // the reports that follow at once
  };
  const std::vector<Case> cases = {
      {"downld", 19, {"Run-time error 322 in TARNVEL(21);No database opened;in work area 1"}},
      {"analyze",
       40,
       {"Run-time error 322 in TARNVEL(41);No database opened;APPEND FROM:;area has no database in use"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ScratchDir dir;
    WriteInputs(dir, TableBytes(BasicFields(150), {BasicRow("J1", "Nature", 150)}, kBasicDate));
    const std::string file = std::string(c.table) + ".dbf";
    const RunResult run = RunTarnvelFailingCreate(dir.path(), file, Ignores(2 + static_cast<int>(c.then.size())) + "a");
    EXPECT_EQ(run.exit_code, 2);
    std::vector<std::string> expected = {"I/O error 105 in TARNVEL(" + std::to_string(c.line) +
                                             ");create file error;Create error for '" + file + "';(requested '" + file +
                                             "');Path name not found",
                                         "I/O error 105 in tarnvel, module TARNVEL line " + std::to_string(c.line) +
                                             ";DBFIDX:CreateDB();" + file + ";RTE 105 (create file error)"};
    expected.insert(expected.end(), c.then.begin(), c.then.end());
    std::vector<std::string> reports = ErrorReports(run.err);
    if (reports.size() > expected.size()) reports.resize(expected.size());
    EXPECT_EQ(reports, expected);
  }
}

// An existing file of the table's name that is no table cannot be
// replaced: nothing is created, and the copy then finds no table.
TEST(WorkTablesFailureTest, OldFileThatCannotBeReplaced) {
  ScratchDir dir;
  WriteInputs(dir, TableBytes(BasicFields(150), {BasicRow("J1", "Nature", 150)}, kBasicDate));
  std::filesystem::create_directory(dir / "analyze.dbf");
  WriteFile(dir / "analyze.dbf" / "keep", "x");
  const RunResult run = RunTarnvel(dir.path(), Ignores(2) + "a");
  EXPECT_EQ(run.exit_code, 2);
  std::vector<std::string> reports = ErrorReports(run.err);
  ASSERT_GE(reports.size(), 2u);
  reports.resize(2);
  EXPECT_EQ(reports, (std::vector<std::string>{"Run-time error 901 in TARNVEL(40);(warning);Cannot create 'analyze';"
                                               "database is already in use by others;or is an invalid database",
                                               "Run-time error 322 in TARNVEL(41);No database opened;APPEND FROM:;"
                                               "area has no database in use"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "analyze.dbf"));
}

// A directory in which nothing can be created, not even by root: the
// immutable attribute, which the test sets and clears itself.
class ImmutableDir {
 public:
  explicit ImmutableDir(const std::filesystem::path& dir) : dir_(dir) {
    set_ = RunProgram("/usr/bin/chattr", dir_, "", {"+i", dir_.string()}).exit_code == 0;
  }
  ~ImmutableDir() {
    if (set_) RunProgram("/usr/bin/chattr", dir_, "", {"-i", dir_.string()});
  }
  ImmutableDir(const ImmutableDir&) = delete;
  ImmutableDir& operator=(const ImmutableDir&) = delete;
  bool set() const { return set_; }

 private:
  std::filesystem::path dir_;
  bool set_ = false;
};

// No table file can be created: "temp" at line 5 and "downld" at 19 fail,
// the first structure table's assignments find no table, and the structure
// copy at line 29 cannot make its target either.
TEST(WorkTablesFailureTest, DirectoryWhereNothingCanBeCreated) {
  ScratchDir dir;
  WriteFile(dir / "basic.dbf", TableBytes(BasicFields(150), {BasicRow("J1", "Nature", 150)}, kBasicDate));
  WriteFile(dir / "scopus.csv", kHeading);
  ImmutableDir immutable(dir.path());
  if (!immutable.set()) GTEST_SKIP() << "chattr +i is not available here";
  const auto create_error = [](int line, const std::string& file) -> std::vector<std::string> {
    const std::string at = std::to_string(line);
    return {"I/O error 105 in TARNVEL(" + at + ");create file error;Create error for '" + file + "';(requested '" +
                file + "');Permission denied",
            "I/O error 105 in tarnvel, module TARNVEL line " + at + ";DBFIDX:CreateDB();" + file +
                ";RTE 105 (create file error)"};
  };
  const auto field = [](int line, const std::string& name) {
    return "Run-time error 306 in TARNVEL(" + std::to_string(line) + ");cannot find that field;" + name;
  };
  const auto area1 = [](int line) {
    return "Run-time error 322 in TARNVEL(" + std::to_string(line) + ");No database opened;in work area 1";
  };
  std::vector<std::string> expected = create_error(5, "temp.dbf");
  for (const auto& [line, name] : std::vector<std::pair<int, std::string>>{{7, "FIELD_NAME"},
                                                                           {8, "FIELD_LEN"},
                                                                           {9, "FIELD_TYPE"},
                                                                           {11, "FIELD_NAME"},
                                                                           {12, "FIELD_LEN"},
                                                                           {13, "FIELD_TYPE"},
                                                                           {15, "FIELD_NAME"},
                                                                           {16, "FIELD_TYPE"},
                                                                           {17, "FIELD_LEN"}}) {
    expected.push_back(field(line, name));
  }
  expected.push_back(
      "Run-time error 322 in TARNVEL(19);No database opened;CREATE FROM:;cannot open source database 'temp'");
  for (int line : {21, 22, 23, 24}) expected.push_back(area1(line));
  for (const std::string& r : create_error(29, "temp.dbf")) expected.push_back(r);
  expected.push_back(
      "Run-time error 322 in TARNVEL(29);No database opened;COPY STRUCT EXTE:;cannot open target database 'temp' "
      "exclusively");
  const RunResult run = RunTarnvel(dir.path(), Ignores(static_cast<int>(expected.size())) + "a");
  EXPECT_EQ(run.exit_code, 2);
  std::vector<std::string> reports = ErrorReports(run.err);
  if (reports.size() > expected.size()) reports.resize(expected.size());
  EXPECT_EQ(reports, expected);
}

// The tables of a run with a few journals, byte for byte, and as the
// independent reader of tests/tools/dbf_dump.py sees them. Three journals
// occur, so the first in rank gets (3 - 1) * 100 / 3 = 66.666... as `perc`.
TEST(WorkTablesInteropTest, AnIndependentReaderSeesWhatTheRunStored) {
  constexpr const char* kPython = "/usr/bin/python3";
  ScratchDir dir;
  const std::vector<Row> basic = {
      {{Chars("J1", 10), Chars("Nature", 30), Chars("10,20", 20), Chars("255,0,0", 15)}},
      {{Chars("J2", 10), Chars("Science", 30), Chars("30,40", 20), Chars("0,255,0", 15)}, true},
      {{Chars("J3", 10), Chars("Cell", 30), Chars("50,60", 20), Chars("0,0,255", 15)}}};
  WriteFile(dir / "basic.dbf", TableBytes(BasicFields(30), basic, kBasicDate));
  WriteFile(dir / "scopus.csv", std::string(kHeading) +
                                    "Nature,l1,1\nCell,l2,9\nNature,l3,1\nScience,l4,0\nPhysics,l5,2\n"
                                    "Science,l6,0\nNature,l7,0\n");
  const RunResult run = RunTarnvel(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;

  ExpectTableFile(dir / "temp.dbf", SecondTempBytes(BasicFields(30)));
  ExpectTableFile(dir / "downld.dbf",
                  DownloadBytes({DownloadRow("Nature", "l1", "    3"), DownloadRow("Cell", "l2", "    1"),
                                 DownloadRow("Science", "l4", "    2"), DownloadRow("Physics", "l5", "    1")}));
  std::vector<Row> analyze = basic;
  for (const auto& [r, count, perc] : std::vector<std::tuple<size_t, std::string, std::string>>{
           {0, "    3", " 66.67"}, {1, "    2", " 33.33"}, {2, "    1", "  0.00"}}) {
    analyze[r].values.push_back(count);
    analyze[r].values.push_back(perc);
  }
  ExpectTableFile(dir / "analyze.dbf", TableBytes(AnalyzeFields(BasicFields(30)), analyze));

  if (RunProgram(kPython, dir.path(), "", {"-c", "import dbfread"}).exit_code != 0) {
    GTEST_SKIP() << kPython << " cannot import dbfread";
  }
  const std::string script = std::string(TARNVEL_SOURCE_DIR) + "/tests/tools/dbf_dump.py";
  const auto dump = [&](const std::string& file) {
    const RunResult r = RunProgram(kPython, dir.path(), "", {script, file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  };
  EXPECT_EQ(dump("temp.dbf"),
            "field FIELD_NAME C 10 0\nfield FIELD_TYPE C 1 0\nfield FIELD_LEN N 3 0\nfield FIELD_DEC N 4 0\n"
            "live FIELD_NAME='ID' FIELD_TYPE='C' FIELD_LEN=10 FIELD_DEC=0\n"
            "live FIELD_NAME='JN' FIELD_TYPE='C' FIELD_LEN=30 FIELD_DEC=0\n"
            "live FIELD_NAME='TRANS' FIELD_TYPE='C' FIELD_LEN=20 FIELD_DEC=0\n"
            "live FIELD_NAME='RGB' FIELD_TYPE='C' FIELD_LEN=15 FIELD_DEC=0\n"
            "live FIELD_NAME='count' FIELD_TYPE='n' FIELD_LEN=5 FIELD_DEC=None\n"
            "live FIELD_NAME='perc' FIELD_TYPE='n' FIELD_LEN=6 FIELD_DEC=2\n");
  EXPECT_EQ(dump("downld.dbf"),
            "field JN C 254 0\nfield LINK C 254 0\nfield COUNT N 5 0\n"
            "live JN='Nature' LINK='l1' COUNT=3\n"
            "live JN='Cell' LINK='l2' COUNT=1\n"
            "live JN='Science' LINK='l4' COUNT=2\n"
            "live JN='Physics' LINK='l5' COUNT=1\n");
  EXPECT_EQ(dump("analyze.dbf"),
            "field ID C 10 0\nfield JN C 30 0\nfield TRANS C 20 0\nfield RGB C 15 0\n"
            "field COUNT N 5 0\nfield PERC N 6 2\n"
            "live ID='J1' JN='Nature' TRANS='10,20' RGB='255,0,0' COUNT=3 PERC=66.67\n"
            "live ID='J3' JN='Cell' TRANS='50,60' RGB='0,0,255' COUNT=1 PERC=0.0\n"
            "deleted ID='J2' JN='Science' TRANS='30,40' RGB='0,255,0' COUNT=2 PERC=33.33\n");
}

}  // namespace
}  // namespace e2e
