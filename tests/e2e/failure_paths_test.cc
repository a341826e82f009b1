// Failures met by the real binary, answered on standard input: for each,
// the exact lines of the report, exit code 2 after Abort with the files
// kept as far as they were written, and exit code 0 when every report is
// ignored, with exactly the reports that follow from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/box_reports.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/page_bytes.h"
#include "tests/e2e/run_checks.h"
#include "tests/e2e/table_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

const std::vector<Journal> kJournals = {{"J1", "Nature", "10,20", "1,2,3"}, {"J2", "Science", "30,40", "4,5,6"}};
constexpr char kHeader[] = "<svg>";
constexpr char kScopus[] =
    "\"Source title\",\"Link\",\"Cited by\"\n\"Nature\",\"l1\",1\n\"Nature\",\"l2\",1\n\"Cell\",\"l3\",1\n";

// The page body of the inputs above when nothing fails.
std::string NormalBody() {
  return Circle("J1", "Nature", "10,20", "2", "1,2,3") + Dot("J2", "Science", "30,40") +
         Label(3, "10", "20", "0.6", "Nature") + kPageEnd;
}

void WriteInputs(const ScratchDir& dir) {
  WriteFile(dir / "basic.dbf", BasicBytes(kJournals));
  WriteFile(dir / "scopus.csv", kScopus);
  WriteFile(dir / "header.txt", kHeader);
}

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The first lines of the reports that an empty work area 2 gives, from the
// structure copy of line 29 on, when each is ignored; the export holds two
// journals (Cell and Nature).
std::vector<std::string> EmptyArea2Headlines() { return MissingBasicHeadlines(2); }

std::vector<std::string> CreateErrorReport(int line, const std::string& file) {
  return {"I/O error 105 in TARNVEL(" + std::to_string(line) + ")",
          "create file error",
          "Create error for '" + file + "'",
          "(requested '" + file + "')",
          "Is a directory",
          "File available, attrib = n/a"};
}

using Check = std::function<void(const ScratchDir&)>;

struct Case {
  std::string name;
  Check setup;                          // applied to the normal inputs
  std::vector<std::string> report;      // the first report, line by line
  std::vector<std::string> headlines;   // first lines of every report when all are ignored
  Check after_abort;
  Check after_ignore;
};

const Check kNothing = [](const ScratchDir&) {};

void ExpectNoPage(const ScratchDir& dir) { EXPECT_FALSE(fs::exists(dir / "map.htm")); }

// An export that cannot be opened: after Abort no page and an empty
// "downld"; after Ignore the page of an empty export.
const Check kNoExportAborted = [](const ScratchDir& dir) {
  ExpectNoPage(dir);
  EXPECT_EQ(ReadTable(dir / "downld.dbf").record_count, 0u);
};
const Check kNoExportIgnored = [](const ScratchDir& dir) {
  EXPECT_EQ(ReadTable(dir / "downld.dbf").record_count, 0u);
  EXPECT_EQ(ReadFile(dir / "map.htm"),
            kHeader + Dot("J1", "Nature", "10,20") + Dot("J2", "Science", "30,40") + kPageEnd);
};

std::vector<Case> Cases() {
  const std::string long_name(300, 'A');
  return {
      {"missing scopus.csv",
       [](const ScratchDir& dir) { fs::remove(dir / "scopus.csv"); },
       {"I/O error 101 in TARNVEL(20)", "file open error", "file 'scopus.csv'"},
       {"I/O error 101 in TARNVEL(20)"},
       kNoExportAborted,
       kNoExportIgnored},
      // A directory opens for reading but holds no bytes: an export that
      // cannot be opened, reported and passed over as a missing one.
      {"scopus.csv that is a directory",
       [](const ScratchDir& dir) {
         fs::remove(dir / "scopus.csv");
         fs::create_directory(dir / "scopus.csv");
       },
       {"I/O error 101 in TARNVEL(20)", "file open error", "file 'scopus.csv'"},
       {"I/O error 101 in TARNVEL(20)"},
       kNoExportAborted,
       kNoExportIgnored},
      {"missing basic.dbf",
       [](const ScratchDir& dir) { fs::remove(dir / "basic.dbf"); },
       {"Run-time error 322 in TARNVEL(29)", "No database opened", "COPY STRUCT EXTE:",
        "area has no database in use"},
       EmptyArea2Headlines(),
       [](const ScratchDir& dir) {
         ExpectNoPage(dir);
         // Abort closes the tables: the import's records reach the file.
         EXPECT_EQ(ReadTable(dir / "downld.dbf").record_count, 3u);
         EXPECT_FALSE(fs::exists(dir / "temp.dbf"));
       },
       [](const ScratchDir& dir) {
         EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader + kPageEnd);
         EXPECT_FALSE(fs::exists(dir / "analyze.dbf"));
       }},
      {"basic.dbf with a refused version byte",
       [](const ScratchDir& dir) {
         WriteFile(dir / "basic.dbf", TableBytes(BasicFields(), {}, TodayBytes(), 0x30));
       },
       {"Run-time error 326 in tarnvel, module TARNVEL line 27", "DBFIDX:Init()",
        "the file has 0x30 as version code", "RTE 326 (Wrong version of DBF file)"},
       [] {
         std::vector<std::string> headlines = {"Run-time error 326 in tarnvel, module TARNVEL line 27"};
         for (const std::string& h : EmptyArea2Headlines()) headlines.push_back(h);
         return headlines;
       }(),
       ExpectNoPage,
       [](const ScratchDir& dir) { EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader + kPageEnd); }},
      {"basic.dbf with a field named count",
       [](const ScratchDir& dir) {
         std::vector<FieldDef> fields = BasicFields();
         fields.push_back({"COUNT", 'N', 5, 0});
         WriteFile(dir / "basic.dbf",
                   TableBytes(fields, {{{Chars("J1", 10), Chars("Nature", 150), Chars("10,20", 20),
                                         Chars("1,2,3", 15), Num("7", 5)}}}));
       },
       {"Run-time error 313 in tarnvel, module TARNVEL line 40", "DBFIDX:CreateDB()",
        "Field# 6: field 'COUNT' already available", "RTE 313 (Wrong argument value)"},
       {"Run-time error 313 in tarnvel, module TARNVEL line 40"},
       ExpectNoPage,
       [](const ScratchDir& dir) {
         std::vector<std::string> names;
         for (const FieldDef& f : ReadTable(dir / "analyze.dbf").fields) names.push_back(f.name);
         EXPECT_EQ(names, (std::vector<std::string>{"ID", "JN", "TRANS", "RGB", "COUNT", "COUNT", "PERC"}));
       }},
      {"a journal name longer than 254 characters",
       [long_name](const ScratchDir& dir) {
         WriteFile(dir / "scopus.csv", std::string(kScopus) + "\"" + long_name + "\",\"l4\",1\n");
       },
       {"Run-time error 205 in tarnvel, module TARNVEL line 20", "DBFIDX:FieldPut()",
        "Character field overflow, loosing data", "'AAAAAAAAAAAAAAAAAAAA...' trimmed lenght=300 > C254.0 field",
        "RTE 205 (illegal field value)"},
       {"Run-time error 205 in tarnvel, module TARNVEL line 20"},
       ExpectNoPage,
       [](const ScratchDir& dir) { EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader + NormalBody()); }},
      {"a third column over 99999",
       [](const ScratchDir& dir) {
         WriteFile(dir / "scopus.csv", std::string(kScopus) + "\"Nature\",\"l4\",100000\n");
       },
       {"Run-time error 205 in tarnvel, module TARNVEL line 20", "DBFIDX:FieldPut()",
        "numeric field overflow in assign", "100000.00 = 100000 > N5.0 field", "RTE 205 (illegal field value)"},
       {"Run-time error 205 in tarnvel, module TARNVEL line 20"},
       ExpectNoPage,
       [](const ScratchDir& dir) {
         EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader + Circle("J1", "Nature", "10,20", "3", "1,2,3") +
                                                  Dot("J2", "Science", "30,40") +
                                                  Label(3, "10", "20", "0.6", "Nature") + kPageEnd);
       }},
      {"map.htm that cannot be created",
       [](const ScratchDir& dir) { fs::create_directory(dir / "map.htm"); },
       CreateErrorReport(84, "map.htm"),
       {"I/O error 105 in TARNVEL(84)"},  // the append of line 149 then fails without a word
       [](const ScratchDir& dir) { EXPECT_EQ(ReadFile(dir / "map2.txt"), ""); },
       [](const ScratchDir& dir) {
         EXPECT_TRUE(fs::is_empty(dir / "map.htm"));
         EXPECT_EQ(ReadFile(dir / "map2.txt"), NormalBody());
       }},
      {"map2.txt that cannot be created",
       [](const ScratchDir& dir) { fs::create_directory(dir / "map2.txt"); },
       {"I/O error 101 in TARNVEL(79)", "file open error", "file 'map2.txt'"},
       {"I/O error 101 in TARNVEL(79)"},
       ExpectNoPage,
       [](const ScratchDir& dir) { EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader); }},
      {"jn2.idx that cannot be created",
       [](const ScratchDir& dir) { fs::create_directory(dir / "jn2.idx"); },
       CreateErrorReport(42, "jn2.idx"),
       {"I/O error 105 in TARNVEL(42)", "Run-time error 415 in TARNVEL(65)", "Run-time error 415 in TARNVEL(65)"},
       ExpectNoPage,
       [](const ScratchDir& dir) {
         EXPECT_EQ(ReadFile(dir / "map.htm"),
                   kHeader + Dot("J1", "Nature", "10,20") + Dot("J2", "Science", "30,40") + kPageEnd);
       }},
      {"jn1.idx that cannot be created",
       [](const ScratchDir& dir) { fs::create_directory(dir / "jn1.idx"); },
       CreateErrorReport(45, "jn1.idx"),
       {"I/O error 105 in TARNVEL(45)"},
       ExpectNoPage,
       // Counted and carried over in record order, to the same counts.
       [](const ScratchDir& dir) { EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader + NormalBody()); }},
      {"cntind.idx that cannot be created",
       [](const ScratchDir& dir) { fs::create_directory(dir / "cntind.idx"); },
       CreateErrorReport(104, "cntind.idx"),
       {"I/O error 105 in TARNVEL(104)"},
       [](const ScratchDir& dir) {
         // The header and the circles were written before the failure.
         EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader);
         EXPECT_EQ(ReadFile(dir / "map2.txt"),
                   Circle("J1", "Nature", "10,20", "2", "1,2,3") + Dot("J2", "Science", "30,40"));
       },
       [](const ScratchDir& dir) { EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader + NormalBody()); }},
  };
}

TEST(FailurePathsTest, AbortEndsWithTwoAndKeepsWhatWasWritten) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteInputs(dir);
    c.setup(dir);
    const std::map<std::string, std::string> inputs = InputsSnapshot(dir.path());
    const RunResult run = RunTarnvel(dir.path(), "a");
    EXPECT_EQ(InputsSnapshot(dir.path()), inputs);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Reports(run.err), std::vector<std::vector<std::string>>{c.report});
    EXPECT_EQ(BoxSequence(run.err), "R");
    EXPECT_EQ(TableFaults(dir.path()), "");
    c.after_abort(dir);
  }
}

TEST(FailurePathsTest, IgnoringEveryReportEndsWithZero) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteInputs(dir);
    c.setup(dir);
    const std::map<std::string, std::string> inputs = InputsSnapshot(dir.path());
    const RunResult run = RunTarnvel(dir.path(), Repeat("iy", c.headlines.size()));
    EXPECT_EQ(InputsSnapshot(dir.path()), inputs);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    const std::vector<std::vector<std::string>> reports = Reports(run.err);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), c.report);
    EXPECT_EQ(Headlines(run.err), c.headlines);
    EXPECT_EQ(BoxSequence(run.err), Repeat("RC", c.headlines.size()));
    EXPECT_EQ(TableFaults(dir.path()), "");
    c.after_ignore(dir);
  }
}

// Only a directory is an export that cannot be opened: a pipe and a
// character device are read as byte streams, as before. The pipe gives the
// page that the same bytes in a file give; the device (here /dev/null,
// behind the name) is an empty export, without a report.
TEST(FailurePathsTest, ExportThatIsAPipeIsRead) {
  ScratchDir dir;
  WriteInputs(dir);
  fs::remove(dir / "scopus.csv");
  ASSERT_EQ(mkfifo((dir / "scopus.csv").c_str(), 0600), 0);
  const std::map<std::string, std::string> inputs = InputsSnapshot(dir.path());
  // The writer waits for the run to open the pipe for reading, and gives up
  // after a while instead of blocking when it never does.
  std::string writer_error;
  std::thread writer([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int fd = -1;
    while ((fd = open((dir / "scopus.csv").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) {
        writer_error = "the run never opened the pipe";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::string bytes = kScopus;
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        writer_error = "write to the pipe failed";
        break;
      }
      done += static_cast<size_t>(n);
    }
    close(fd);
  });
  const RunResult run = RunTarnvel(dir.path());
  writer.join();
  EXPECT_EQ(writer_error, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(dir / "map.htm"), kHeader + NormalBody());
  EXPECT_EQ(InputsSnapshot(dir.path()), inputs);
}

TEST(FailurePathsTest, ExportThatIsACharacterDeviceIsRead) {
  if (!fs::is_character_file("/dev/null")) GTEST_SKIP() << "/dev/null is no character device here";
  ScratchDir dir;
  WriteInputs(dir);
  fs::remove(dir / "scopus.csv");
  fs::create_symlink("/dev/null", dir / "scopus.csv");
  const std::map<std::string, std::string> inputs = InputsSnapshot(dir.path());
  const RunResult run = RunTarnvel(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadTable(dir / "downld.dbf").record_count, 0u);
  EXPECT_EQ(ReadFile(dir / "map.htm"),
            kHeader + Dot("J1", "Nature", "10,20") + Dot("J2", "Science", "30,40") + kPageEnd);
  EXPECT_EQ(InputsSnapshot(dir.path()), inputs);
}

}  // namespace
}  // namespace e2e
