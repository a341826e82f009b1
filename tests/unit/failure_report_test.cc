#include "tables/failure_report.h"

#include <gtest/gtest.h>

#include <string>

namespace tables {
namespace {

const Frame kMain{"tarnvel", "tarnvel", 29};
const Frame kKeyBlock{"tarnvel", "cb_1_42_21", 42};

TEST(FailureReportTest, WholeReports) {
  struct Case {
    Failure failure;
    // A null place leaves the place empty, giving "in ;" in the last case.
    const Frame* place;
    std::string expected;
  } cases[] = {
      {Failure::General(Severity::kRunTime, 322, "COPY STRUCT EXTE:;area has no database in use"), &kMain,
       "Run-time error 322 in TARNVEL(29);No database opened;COPY STRUCT EXTE:;area has no database in use"},
      {Failure::Driver(Severity::kIo, 105, "CreateDB()", "temp.dbf"), &kMain,
       "I/O error 105 in tarnvel, module TARNVEL line 29;DBFIDX:CreateDB();temp.dbf;RTE 105 (create file error)"},
      {Failure::General(Severity::kRunTime, 312, "SUBSTR: argument types should be 'C, N', not 'N, N' "), &kKeyBlock,
       "Run-time error 312 in CB_1_42_21(42);Wrong argument type;SUBSTR: argument types should be 'C, N', not 'N, N' "},
      {Failure::General(Severity::kIo, 101, "file 'scopus.csv'"), &kMain,
       "I/O error 101 in TARNVEL(29);file open error;file 'scopus.csv'"},
      {Failure::General(Severity::kFatal, 9, ""), &kMain, "Fatal error   9 in TARNVEL(29);???"},
      {Failure::General(Severity::kInternal, 1012, "x"), nullptr, "Internal error 1012 in ;???;x"},
  };
  for (const Case& c : cases) {
    // Fatal code 9 shows padded to three columns as "  9".
    EXPECT_EQ(BuildReport(c.failure, c.place), c.expected) << c.failure.code;
  }
}

TEST(FailureReportTest, SubcodeNamesItsSubsystem) {
  Failure f = Failure::General(Severity::kRunTime, 322, "in work area 1");
  f.subsystem = "DBFIDX";
  f.subcode = 1020;
  EXPECT_EQ(BuildReport(f, &kMain), "Run-time error 322 in TARNVEL(29);No database opened;in work area 1;DBFIDX (1020)");
  // A subcode of -9999 leaves only the subsystem name, with no parentheses.
  f.subcode = -9999;
  EXPECT_EQ(BuildReport(f, &kMain), "Run-time error 322 in TARNVEL(29);No database opened;in work area 1;DBFIDX");
}

TEST(FailureReportTest, PlacePassesOverPlatformFrames) {
  CallStack stack;
  stack.Push({"tarnvel", "tarnvel", 45});
  stack.Push({"tables", "DBCREATEINDEX", kPlatformLine});
  EXPECT_EQ(PlaceText(FailureSource::kGeneral, stack.Place()), "TARNVEL(45)");
  stack.Push({"tarnvel", "cb_1_45_21", 45});
  EXPECT_EQ(PlaceText(FailureSource::kDriver, stack.Place()), "tarnvel, module CB_1_45_21 line 45");
}

TEST(FailureReportTest, LongLinesAreFolded) {
  const std::string with_commas(
      "Create error for 'a-rather-long-directory-name/and-a-file',(requested 'x'),Permission denied here");
  // This is 90 bytes with no comma, so it can only be shortened to the first 56 bytes, " ... " and
  // the last 15, 76 bytes in all.
  const std::string without_commas(std::string(60, 'a') + std::string(30, 'b'));
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"short;lines\nstay", "short;lines;stay"},
      {std::string(76, 'x'), std::string(76, 'x')},
      {with_commas, "Create error for 'a-rather-long-directory-name/and-a-file',;(requested 'x'),;Permission denied here"},
      {without_commas, std::string(56, 'a') + " ... " + std::string(15, 'b')},
      // A comma only at the very end does not break the line.
      {std::string(80, 'c') + ",", std::string(56, 'c') + " ... " + std::string(14, 'c') + ","},
  };
  // A line of 76 bytes is kept; longer ones break after inner commas where there are any.
  for (const Case& c : cases) {
    EXPECT_EQ(FoldLongLines(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tables
