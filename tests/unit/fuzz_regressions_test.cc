// Every input the fuzz targets ever failed on, replayed through the same
// checks as the targets, so that a finding that comes back fails the
// ordinary test run (and shows as a crash under the sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/delimited_import_check.h"
#include "fuzz/table_open_check.h"
#include "tests/support.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;

// fuzz/regressions/<target>/, one file per finding.
std::filesystem::path RegressionsDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "regressions";
}

TEST(FuzzRegressionsTest, EveryFindingPassesItsTargetsChecks) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(RegressionsDir())) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  ScratchDir dir;
  for (const std::filesystem::path& file : files) {
    const std::string target = file.parent_path().filename().string();
    if (target == "delimited_import") {
      EXPECT_EQ(fuzz_checks::CheckDelimitedImport(ReadFile(file)), "") << file;
    } else if (target == "table_open") {
      EXPECT_EQ(fuzz_checks::CheckTableOpen(ReadFile(file), dir.path()), "") << file;
    } else {
      ADD_FAILURE() << file << " belongs to no fuzz target";
    }
  }
}

}  // namespace
