// The run-time error box of the real binary driven through standard input:
// which keys end the run and with what code, which bring the confirmation
// or the box again, Print with its printer file, failures nested inside
// the box up to the limit, and the file failures that pass without a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/box_reports.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/page_bytes.h"
#include "tests/e2e/table_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr char kHeader[] = "<svg>";
constexpr char kEsc[] = "\x1b";

const std::vector<std::string> kMissingExport = {"I/O error 101 in TARNVEL(20)", "file open error",
                                                 "file 'scopus.csv'"};
const std::vector<std::string> kPrinterFileFailure = {
    "I/O error 105 in TARNVEL(20)", "create file error",  "Create error for 'tarnvel.prn'",
    "(requested 'tarnvel.prn')",    "Is a directory",     "File available, attrib = n/a"};

// Inputs whose run meets exactly one report: the export is missing, and
// when that is ignored the run goes on with an empty export.
void WriteInputsWithoutExport(const ScratchDir& dir) {
  WriteFile(dir / "basic.dbf", BasicBytes({{"J1", "Nature", "10,20", "1,2,3"}}));
  WriteFile(dir / "header.txt", kHeader);
}

const std::string kPageWithoutExport = kHeader + Dot("J1", "Nature", "10,20") + kPageEnd;

TEST(ErrorBoxFlowTest, KeysDecideHowTheRunEnds) {
  struct Case {
    std::string name, keys;
    int exit_code;
    std::string boxes;  // R: the report, C: the confirmation
  };
  const std::vector<Case> cases = {
      {"Abort", "a", 2, "R"},
      {"Abort in capitals", "A", 2, "R"},
      {"no input at all", "", 2, "R"},
      {"Ignore, then Yes", "iy", 0, "RC"},
      {"Ignore, then Yes, in capitals", "IY", 0, "RC"},
      {"Esc, then Yes", std::string(kEsc) + "y", 0, "RC"},
      {"Esc, Esc, Esc, then Yes", std::string(kEsc) + kEsc + kEsc + "y", 0, "RCRC"},
      {"Esc, Esc, then Yes: Yes is no choice of the box", std::string(kEsc) + kEsc + "y", 2, "RCR"},
      {"Ignore, No, Abort", "ina", 2, "RCR"},
      {"Ignore, then the input ends", "i", 2, "RC"},
      {"keys that are no choice pass", "xz?iy", 0, "RC"},
      {"Callstack, then Ignore and Yes", "ciy", 0, "RRC"},
      {"Debug, then Ignore and Yes", "diy", 0, "RRC"},
      {"Print, then Ignore and Yes", "piy", 0, "RRC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteInputsWithoutExport(dir);
    const RunResult run = RunTarnvel(dir.path(), c.keys);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(BoxSequence(run.err), c.boxes);
    for (const auto& report : Reports(run.err)) EXPECT_EQ(report, kMissingExport);
    // Abort comes before the page is begun; going on finishes it.
    if (c.exit_code == 0) {
      EXPECT_EQ(ReadFile(dir / "map.htm"), kPageWithoutExport);
    } else {
      EXPECT_FALSE(fs::exists(dir / "map.htm"));
    }
    EXPECT_EQ(TableFaults(dir.path()), "");
  }
}

// Its layout is free; it names the main routine and its current line.
TEST(ErrorBoxFlowTest, CallstackShowsTheMainRoutineAtItsLine) {
  ScratchDir dir;
  WriteInputsWithoutExport(dir);
  const RunResult run = RunTarnvel(dir.path(), "ca");
  EXPECT_EQ(run.exit_code, 2);
  // Between the two boxes: the list of running routines.
  const size_t first_box_end = run.err.find("Print");
  const size_t second_box = run.err.find("+-", first_box_end);
  ASSERT_NE(second_box, std::string::npos);
  const std::string list = run.err.substr(first_box_end, second_box - first_box_end);
  EXPECT_NE(list.find("TARNVEL"), std::string::npos) << list;
  EXPECT_NE(list.find("20"), std::string::npos) << list;
}

TEST(ErrorBoxFlowTest, PrintAppendsTheReportToThePrinterFile) {
  ScratchDir dir;
  WriteInputsWithoutExport(dir);
  const RunResult run = RunTarnvel(dir.path(), "ppa");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(BoxSequence(run.err), "RRR");
  const std::string printed = ReadFile(dir / "tarnvel.prn");
  const std::string report = "I/O error 101 in TARNVEL(20)\nfile open error\nfile 'scopus.csv'\n";
  const size_t first = printed.find(report);
  ASSERT_EQ(first, 0u) << printed;
  EXPECT_NE(printed.find(report, first + report.size()), std::string::npos) << printed;
}

// "tarnvel.prn" as a directory: each Print fails inside the box and that
// failure shows a box of its own, nested in the one before.
TEST(ErrorBoxFlowTest, FailuresNestedInTheBox) {
  struct Case {
    std::string name, keys;
    int exit_code;
    std::vector<std::vector<std::string>> reports;
  };
  const std::vector<Case> cases = {
      {"a sixth failure while five are reported ends at once", "ppppp", 3,
       {kMissingExport, kPrinterFileFailure, kPrinterFileFailure, kPrinterFileFailure, kPrinterFileFailure}},
      {"five nested boxes still wait for a key", "pppp", 2,
       {kMissingExport, kPrinterFileFailure, kPrinterFileFailure, kPrinterFileFailure, kPrinterFileFailure}},
      {"Abort in a nested box ends the run", "ppa", 2,
       {kMissingExport, kPrinterFileFailure, kPrinterFileFailure}},
      {"an ignored nested failure leads back to the outer box", "piyiy", 0,
       {kMissingExport, kPrinterFileFailure, kMissingExport}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteInputsWithoutExport(dir);
    fs::create_directory(dir / "tarnvel.prn");
    const RunResult run = RunTarnvel(dir.path(), c.keys);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(Reports(run.err), c.reports);
    EXPECT_EQ(TableFaults(dir.path()), "");
  }
}

// Failures of the file services that pass silently: a first run deletes
// "temp.dbf" and "map.htm" before they exist, and a "header.txt" that
// cannot be read gives an empty page start.
TEST(ErrorBoxFlowTest, FileServiceFailuresPassWithoutAWord) {
  ScratchDir dir;
  WriteFile(dir / "basic.dbf", BasicBytes({{"J1", "Nature", "10,20", "1,2,3"}}));
  WriteFile(dir / "scopus.csv", "heading\nNature\n");
  fs::create_directory(dir / "header.txt");
  const RunResult run = RunTarnvel(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string body =
      Circle("J1", "Nature", "10,20", "1", "1,2,3") + Label(2, "10", "20", "0.6", "Nature") + kPageEnd;
  EXPECT_EQ(ReadFile(dir / "map2.txt"), body);
  EXPECT_EQ(ReadFile(dir / "map.htm"), body);
}

}  // namespace
}  // namespace e2e
