// The run-time error box of the real binary driven through standard input:
// which keys end the run and with what code, which bring the confirmation
// or the box again, Print with its printer file, control bytes of the data
// drawn as placeholders, failures nested inside the box up to the limit, and
// the file failures that pass without a word.
#include <gtest/gtest.h>

#include <sstream>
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

// A journal name whose first 20 characters hold ESC, BEL, CR and DEL (a
// title change, a bell, a screen clear, a return over the box): too long for
// its field, it is quoted in the report of line 20 (the import reads 304
// characters of it).
const std::string kControlName = "\x1b]0;T\x07\x1b[2J\rX\x7f" + std::string(300, 'a');
constexpr char kControlBytes[] = {'\x1b', '\x07', '\r', '\x7f'};

void ExpectNoControlBytes(const std::string& text) {
  for (const char c : kControlBytes) EXPECT_EQ(text.find(c), std::string::npos) << int{c} << "\n" << text;
}

// Every line of every box is as wide as its frame's rule.
void ExpectFramesLineUp(const std::string& err) {
  std::istringstream in(err);
  size_t width = 0;  // the first rule's, inside a box
  for (std::string line; std::getline(in, line);) {
    if (width != 0) {
      EXPECT_EQ(line.size(), width) << line;
      if (IsFrameRule(line)) width = 0;
    } else if (IsFrameRule(line)) {
      width = line.size();
    }
  }
}

// The box, the listings of Callstack and Debug and the confirmation show the
// report's control bytes as placeholders, its ";" still splitting it into
// lines first; Print keeps the report raw, then the list of running routines
// and the copy of the screen: the box and its choices line as drawn.
TEST(ErrorBoxFlowTest, ControlBytesOfTheDataShowAsPlaceholders) {
  ScratchDir dir;
  WriteInputsWithoutExport(dir);
  WriteFile(dir / "scopus.csv", "Source title,Link,Cited by\n\"" + kControlName + "\",l,1\n");
  const RunResult run = RunTarnvel(dir.path(), "cdpiy");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(BoxSequence(run.err), "RRRRC");
  const std::vector<std::string> shown = {"Run-time error 205 in tarnvel, module TARNVEL line 20",
                                          "DBFIDX:FieldPut()",
                                          "Character field overflow, loosing data",
                                          "'^[]0",
                                          "T^G^[[2J^MX^?aaaaaaa...' trimmed lenght=304 > C254.0 field",
                                          "RTE 205 (illegal field value)"};
  for (const auto& report : Reports(run.err)) EXPECT_EQ(report, shown);
  ExpectNoControlBytes(run.err);
  ExpectFramesLineUp(run.err);

  // What the box drew, up to its choices line; then the Callstack listing.
  const std::string box = run.err.substr(0, run.err.find('\n', run.err.find("Abort")) + 1);
  const size_t list_end = run.err.find("+-", box.size());
  ASSERT_NE(list_end, std::string::npos);
  const std::string call_stack = run.err.substr(box.size(), list_end - box.size());
  EXPECT_NE(call_stack.find("TARNVEL(20)"), std::string::npos) << call_stack;

  const std::string printed = ReadFile(dir / "tarnvel.prn");
  const std::string raw_report =
      "Run-time error 205 in tarnvel, module TARNVEL line 20\nDBFIDX:FieldPut()\n"
      "Character field overflow, loosing data\n'" + kControlName.substr(0, 3) + "\n" +
      kControlName.substr(4, 16) + "...' trimmed lenght=304 > C254.0 field\nRTE 205 (illegal field value)\n";
  EXPECT_EQ(printed, raw_report + call_stack + "\n" + box + "\n");
  EXPECT_NE(printed.find("\x1b]0"), std::string::npos);
  EXPECT_NE(printed.find("T\x07\x1b[2J\rX\x7f"), std::string::npos);
}

// Debug lists the private variables; `vjn` holds the journal name while the
// seek of line 65 fails for want of the index "jn2".
TEST(ErrorBoxFlowTest, DebugShowsControlBytesOfAVariableAsPlaceholders) {
  ScratchDir dir;
  WriteInputsWithoutExport(dir);
  WriteFile(dir / "scopus.csv", "Source title,Link,Cited by\n\"N\x1b]0;T\x07\x1b[2J\rX\x7fy\",l,1\n");
  fs::create_directory(dir / "jn2.idx");
  const RunResult run = RunTarnvel(dir.path(), "iydiy");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Headlines(run.err),
            (std::vector<std::string>{"I/O error 105 in TARNVEL(42)", "Run-time error 415 in TARNVEL(65)",
                                      "Run-time error 415 in TARNVEL(65)"}));  // drawn again after Debug
  EXPECT_NE(run.err.find("Variable VJN: \"N^[]0;T^G^[[2J^MX^?y "), std::string::npos) << run.err;
  ExpectNoControlBytes(run.err);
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
