// What a run may touch: only the files of its own fixed names in its
// directory. Whatever stands under those names (a link to an input, to a
// file outside, or to nowhere) is replaced, never written through; files of
// the user's are never removed, however much their names look like a
// temporary file; and a run started with standard descriptors closed never
// lets a table or an input take their place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/box_reports.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/run_checks.h"
#include "tests/e2e/table_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr char kScopus[] =
    "\"Source title\",\"Link\",\"Cited by\"\n\"Nature\",\"l1\",1\n\"Nature\",\"l2\",1\n\"Cell\",\"l3\",1\n";
const char* const kWorkingFiles[] = {"temp.dbf", "downld.dbf", "analyze.dbf", "jn1.idx",
                                     "jn2.idx",  "cntind.idx", "map2.txt",    "map.htm"};

std::map<std::string, std::string> InputBytes(uint8_t basic_version = 0x03) {
  return {{"scopus.csv", kScopus},
          {"basic.dbf", TableBytes(BasicFields(), {{{Chars("J1", 10), Chars("Nature", 150), Chars("10,20", 20),
                                                     Chars("1,2,3", 15)}}},
                                   std::string("\x7c\x01\x02", 3), basic_version)},
          {"header.txt", "<svg>"}};
}

void WriteInputs(const fs::path& dir, const std::map<std::string, std::string>& inputs) {
  for (const auto& [name, bytes] : inputs) WriteFile(dir / name, bytes);
}

// Every entry of `dir`, by name: a regular file's bytes, or what else it is.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      entries[name] = ReadFile(entry.path());
    } else {
      entries[name] = "not a regular file";
    }
  }
  return entries;
}

// The working files of a run, table dates left out.
std::map<std::string, std::string> WorkingFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const char* name : kWorkingFiles) {
    std::string bytes = ReadFile(dir / name);
    if (std::string(name).ends_with(".dbf") && bytes.size() >= 4) bytes.replace(1, 3, "   ");
    files[name] = bytes;
  }
  return files;
}

std::map<std::string, std::string> FreshRunFiles() {
  ScratchDir dir;
  WriteInputs(dir.path(), InputBytes());
  const RunResult run = RunTarnvel(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  return WorkingFiles(dir.path());
}

// A link under a working file's name, to an input, to a file outside the
// directory or to a place that does not exist: the run ends as in a fresh
// directory, with a regular file of that name, and the link's target is
// neither written nor created.
TEST(FilesTouchedTest, LinksUnderWorkingNamesAreReplacedNotFollowed) {
  const std::map<std::string, std::string> fresh = FreshRunFiles();
  const std::vector<std::string> targets = {"scopus.csv", "basic.dbf", "header.txt", "../outside.txt",
                                            "../missing/file", "../absent.txt"};
  for (const char* name : kWorkingFiles) {
    for (const std::string& target : targets) {
      SCOPED_TRACE(std::string(name) + " -> " + target);
      ScratchDir outer;
      const fs::path dir = outer / "run";
      fs::create_directory(dir);
      WriteFile(outer / "outside.txt", "outside");
      WriteInputs(dir, InputBytes());
      const std::map<std::string, std::string> inputs_before = InputsSnapshot(dir);
      fs::create_symlink(target, dir / name);

      const RunResult run = RunTarnvel(dir);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
      EXPECT_EQ(WorkingFiles(dir), fresh);
      EXPECT_EQ(InputsSnapshot(dir), inputs_before);
      EXPECT_EQ(Snapshot(outer.path()).at("outside.txt"), "outside");
      EXPECT_FALSE(fs::exists(fs::symlink_status(outer / "missing")));
      EXPECT_FALSE(fs::exists(fs::symlink_status(outer / "absent.txt")));
      EXPECT_EQ(TableFaults(dir), "");
    }
  }
}

// The printer output is the run's own file too.
TEST(FilesTouchedTest, PrinterOutputUnderALinkIsReplacedNotFollowed) {
  ScratchDir dir;
  std::map<std::string, std::string> inputs = InputBytes();
  inputs.erase("scopus.csv");
  WriteInputs(dir.path(), inputs);
  const std::map<std::string, std::string> inputs_before = InputsSnapshot(dir.path());
  fs::create_symlink("basic.dbf", dir / "tarnvel.prn");
  const RunResult run = RunTarnvel(dir.path(), "pa");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(InputsSnapshot(dir.path()), inputs_before);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "tarnvel.prn")));
  EXPECT_TRUE(ReadFile(dir / "tarnvel.prn").starts_with("I/O error 101 in TARNVEL(20)\n"))
      << ReadFile(dir / "tarnvel.prn");
}

// Files of the user's whose names look like any temporary name of a
// working file stay as they are, on a first run and on a run over an
// earlier run's files; and a run leaves nothing but its own files.
TEST(FilesTouchedTest, FilesNamedLikeTemporaryFilesAreNeverRemoved) {
  const std::vector<std::string> users = {
      "analyze.dbf.backup", "downld.dbf.saved1", "temp.dbf.notes1",  "analyze.dbf.a1B2c3", "temp.dbf.XXXXXX",
      ".analyze.dbf.Ab12Cd", ".temp.dbf.abc123", ".downld.dbf.tmp",  "analyze.dbf~",       "downld.dbf.tmp",
      "analyze.dbt.abc123", "jn1.idx.abc123",    "map.htm.abc123",   "map2.txt.a1b2c3",    "tarnvel.tmp",
      ".tarnvel.temp.dbf",  ".tarnvel.analyze.dbf.backup", ".analyze.dbf.tarnvel-backup",
      ".temp.dbf.tarnvel-partial", ".downld.dbf.tarnvel-partial-old"};
  ScratchDir dir;
  WriteInputs(dir.path(), InputBytes());
  for (const std::string& name : users) WriteFile(dir / name, "user's " + name);
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    const RunResult run = RunTarnvel(dir.path());
    EXPECT_EQ(run.exit_code, 0);
    std::map<std::string, std::string> expected = InputBytes();
    for (const std::string& name : users) expected[name] = "user's " + name;
    std::map<std::string, std::string> left = Snapshot(dir.path());
    for (const char* name : kWorkingFiles) {
      EXPECT_EQ(left.count(name), 1u) << name;
      left.erase(name);
    }
    EXPECT_EQ(left, expected);
  }
}

// Closed standard descriptors, in every combination, over two inputs that
// draw a report: a reference table that warns on opening (after the
// import), and a missing export (at the import). With no one to answer, the
// run aborts; no table, input or report ends up in another's place.
TEST(FilesTouchedTest, ClosedStandardDescriptorsTakeNoFilesPlace) {
  struct Input {
    const char* name;
    uint8_t basic_version;
    bool with_export;
    const char* headline;
  };
  const Input inputs[] = {{"warning table", 0x8B, true, "Run-time error 901 in tarnvel, module TARNVEL line 27"},
                          {"missing export", 0x03, false, "I/O error 101 in TARNVEL(20)"}};
  for (const Input& input : inputs) {
    for (int closed_mask = 0; closed_mask < 8; ++closed_mask) {
      RunOptions options;
      for (int fd = 0; fd < 3; ++fd) {
        if (closed_mask & (1 << fd)) options.closed.push_back(fd);
      }
      SCOPED_TRACE(std::string(input.name) + ", closed mask " + std::to_string(closed_mask));
      ScratchDir dir;
      std::map<std::string, std::string> inputs = InputBytes(input.basic_version);
      if (!input.with_export) inputs.erase("scopus.csv");
      WriteInputs(dir.path(), inputs);
      const std::map<std::string, std::string> inputs_before = InputsSnapshot(dir.path());

      // Keys that would let the run go on, were they read: a closed input
      // reads as its end, which aborts.
      const RunResult run = testing_support::RunProgram(TARNVEL_BINARY, dir.path(), Ignores(3), options);
      const bool input_closed = closed_mask & 1;
      EXPECT_EQ(run.exit_code, input_closed ? 2 : 0);
      EXPECT_EQ(InputsSnapshot(dir.path()), inputs_before);
      EXPECT_EQ(TableFaults(dir.path()), "");
      for (const auto& [name, bytes] : Snapshot(dir.path())) {
        EXPECT_EQ(bytes.find("Abort"), std::string::npos) << "the box was drawn into " << name;
      }
      EXPECT_EQ(run.out, "");
      if (!(closed_mask & 4)) {
        EXPECT_EQ(Headlines(run.err).front(), input.headline);
      }
    }
  }
}

}  // namespace
}  // namespace e2e
