// Real exports, as found in the wild, run as "scopus.csv" beside a small
// reference table. Whatever they hold, the run must end, and "downld" must
// be a sound table that lost no line of the export.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/run_checks.h"

namespace e2e {
namespace {

using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr size_t kReadBytes = 1648;  // the most bytes one read takes
constexpr size_t kJnField = 0, kCountField = 2;

// The number of reads, counted apart from the program: a line feed ends
// one, and a read takes at most 1,648 bytes, line feed included.
size_t CountReads(const std::string& bytes) {
  size_t reads = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t lf = bytes.find('\n', start);
    const size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    reads += (end - start + kReadBytes - 1) / kReadBytes;
    start = end;
  }
  return reads;
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(RealExportsTest, RunEndsAndDownloadKeepsEveryRead) {
  const std::filesystem::path data = testing_support::RealDataDir();
  if (data.empty()) GTEST_SKIP() << testing_support::MissingRealDataMessage();
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().extension() != ".csv") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    ScratchDir dir;
    const std::string csv = ReadFile(entry.path());
    WriteFile(dir / "scopus.csv", csv);
    WriteFile(dir / "basic.dbf", BasicBytes({{"J1", "Nature", "10,20", "1,2,3"}, {"J2", "Sensors", "30,40", "4,5,6"}}));
    WriteFile(dir / "header.txt", "<svg>");
    // Overflowing values are passed over; standard input stays within what
    // a pipe holds, so that it is written whole before the run reads it.
    const RunResult run = RunTarnvel(dir.path(), Ignores(30000));
    ASSERT_EQ(run.exit_code, 0) << ErrorReports(run.err).size() << " reports";
    for (const std::string& report : ErrorReports(run.err)) {
      EXPECT_EQ(report.substr(0, report.find(';')), "Run-time error 205 in tarnvel, module TARNVEL line 20");
    }

    const std::string bytes = ReadFile(dir / "downld.dbf");
    const TableFile downld = ReadTable(dir / "downld.dbf");
    EXPECT_EQ(bytes.size(), downld.header_length + size_t{downld.record_count} * downld.record_length);
    ASSERT_EQ(downld.rows.size(), downld.record_count);
    // Every record left carries the count of all the records of its name,
    // and each name keeps at least one record: one count per name, summed,
    // gives every read but the heading's.
    std::map<std::string, std::string> count_of_name;
    for (const Row& row : downld.rows) {
      EXPECT_FALSE(row.deleted);
      const auto [at, inserted] = count_of_name.emplace(TrimRight(row.values[kJnField]), row.values[kCountField]);
      EXPECT_EQ(at->second, row.values[kCountField]) << "name " << at->first;
    }
    size_t counted = 0;
    for (const auto& [name, count] : count_of_name) counted += std::stoul(count);
    EXPECT_EQ(counted, CountReads(csv) - 1);
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace e2e
