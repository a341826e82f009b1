// A screen nobody reads: standard error, or output and error, a pipe whose
// reader has gone (as in `tarnvel 2>&1 >/dev/null | true`). The box is then
// drawn nowhere, as with standard error closed, and the answers on standard
// input decide the run just the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;

// The example without its export: the run meets the report of the missing
// file first, and goes on to a page when that is ignored.
void WriteExampleWithoutExport(const fs::path& dir) {
  const fs::path examples = fs::path(TARNVEL_SOURCE_DIR) / "examples";
  for (const char* name : {"basic.dbf", "header.txt"}) fs::copy_file(examples / name, dir / name);
}

// Every file the run left, the tables' dates blanked.
std::map<std::string, std::string> LeftFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string bytes = ReadFile(entry.path());
    if (entry.path().extension() == ".dbf" && bytes.size() >= 4) bytes.replace(1, 3, "   ");
    files[entry.path().filename().string()] = bytes;
  }
  return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  return names;
}

struct Outcome {
  int exit_code;
  std::map<std::string, std::string> files;
};

Outcome RunWithoutExport(const std::string& keys, const RunOptions& options) {
  ScratchDir dir;
  WriteExampleWithoutExport(dir.path());
  const RunResult run = testing_support::RunProgram(TARNVEL_BINARY, dir.path(), keys, options);
  return {run.exit_code, LeftFiles(dir.path())};
}

TEST(UnreadScreenTest, AnswersDecideTheRunAsWithTheScreenClosed) {
  struct Case {
    std::string keys;
    int exit_code;
  };
  const std::vector<Case> cases = {{"IY", 0}, {"a", 2}};
  const std::vector<std::vector<int>> unread_sets = {{2}, {1, 2}};
  for (const Case& c : cases) {
    RunOptions closed_screen;
    closed_screen.closed = {2};
    const Outcome expected = RunWithoutExport(c.keys, closed_screen);
    ASSERT_EQ(expected.exit_code, c.exit_code) << c.keys;
    EXPECT_EQ(expected.files.count("map.htm"), c.exit_code == 0 ? 1u : 0u) << c.keys;
    for (const std::vector<int>& unread : unread_sets) {
      SCOPED_TRACE("keys " + c.keys + ", unread descriptors: " + std::to_string(unread.size()));
      RunOptions options;
      options.unread = unread;
      const Outcome outcome = RunWithoutExport(c.keys, options);
      EXPECT_EQ(outcome.exit_code, c.exit_code);
      EXPECT_EQ(Names(outcome.files), Names(expected.files));
      for (const auto& [name, bytes] : outcome.files) {
        const auto same = expected.files.find(name);
        EXPECT_TRUE(same != expected.files.end() && same->second == bytes) << name << " differs";
      }
    }
  }
}

}  // namespace
}  // namespace e2e
