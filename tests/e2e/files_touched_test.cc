// What a run may touch: only the files of its own fixed names in its
// directory. Whatever stands under those names (a link to an input, to a
// file outside, or to nowhere, a second name of an input's file) is
// replaced, never written through; the partial files of a run killed
// before they took their place are removed by the next run, and files of
// the user's never, however much their names look like one; and a run
// started with standard descriptors closed never lets a table or an input
// take their place.
#include <linux/fs.h>
#include <signal.h>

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
using testing_support::ScopedFileAttribute;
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
// directory or to a place that does not exist, or a second name of an
// input's file (a hard link): the run ends as in a fresh directory, with a
// file of that name of its own, and the input, the link's target or the
// place it points to is neither written nor created.
TEST(FilesTouchedTest, LinksUnderWorkingNamesAreReplacedNotWrittenThrough) {
  const std::map<std::string, std::string> fresh = FreshRunFiles();
  struct Link {
    std::string target;
    bool hard;
  };
  const std::vector<Link> links = {{"scopus.csv", false},     {"basic.dbf", false},       {"header.txt", false},
                                   {"../outside.txt", false}, {"../missing/file", false}, {"../absent.txt", false},
                                   {"scopus.csv", true},      {"basic.dbf", true},        {"header.txt", true}};
  for (const char* name : kWorkingFiles) {
    for (const Link& link : links) {
      // A file under a table's name that is no table is refused as such
      // (see work_tables_test.cc), whatever other name it has.
      if (link.hard && std::string(name).ends_with(".dbf") && link.target != "basic.dbf") continue;
      SCOPED_TRACE(std::string(name) + (link.hard ? " = " : " -> ") + link.target);
      ScratchDir outer;
      const fs::path dir = outer / "run";
      fs::create_directory(dir);
      WriteFile(outer / "outside.txt", "outside");
      WriteInputs(dir, InputBytes());
      const std::map<std::string, std::string> inputs_before = InputsSnapshot(dir);
      if (link.hard) {
        fs::create_hard_link(dir / link.target, dir / name);
      } else {
        fs::create_symlink(link.target, dir / name);
      }

      const RunResult run = RunTarnvel(dir);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
      EXPECT_EQ(fs::hard_link_count(dir / name), 1u);
      EXPECT_EQ(WorkingFiles(dir), fresh);
      EXPECT_EQ(InputsSnapshot(dir), inputs_before);
      EXPECT_EQ(Snapshot(outer.path()).at("outside.txt"), "outside");
      EXPECT_FALSE(fs::exists(fs::symlink_status(outer / "missing")));
      EXPECT_FALSE(fs::exists(fs::symlink_status(outer / "absent.txt")));
      EXPECT_EQ(TableFaults(dir), "");
    }
  }
}

// A directory copied with `cp -al` shares every file with the original: a
// run over new inputs in the original leaves the copy as it was.
TEST(FilesTouchedTest, ARunLeavesAHardLinkedCopyOfItsDirectoryAsItWas) {
  ScratchDir outer;
  const fs::path dir = outer / "run";
  fs::create_directory(dir);
  WriteInputs(dir, InputBytes());
  ASSERT_EQ(RunTarnvel(dir).exit_code, 0);
  fs::copy(dir, outer / "copy", fs::copy_options::recursive | fs::copy_options::create_hard_links);
  const std::map<std::string, std::string> copy_before = Snapshot(outer / "copy");
  // A new export, not the old one changed: the copy shares that file too.
  fs::remove(dir / "scopus.csv");
  WriteFile(dir / "scopus.csv", std::string(kScopus) + "\"Nature\",\"l4\",1\n");

  const RunResult run = RunTarnvel(dir);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Snapshot(outer / "copy"), copy_before);
  for (const char* name : kWorkingFiles) {
    EXPECT_EQ(fs::hard_link_count(dir / name), 1u) << name;
  }
  // The run did write its files anew: "Nature" has one more line.
  EXPECT_NE(ReadFile(dir / "map.htm"), copy_before.at("map.htm"));
}

// The printer output is the run's own file too: a link under its name is
// replaced; a second name of an input's file gets a file of its own, which
// starts with what the name held.
TEST(FilesTouchedTest, PrinterOutputUnderALinkIsReplacedNotWrittenThrough) {
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    ScratchDir dir;
    std::map<std::string, std::string> inputs = InputBytes();
    inputs.erase("scopus.csv");
    WriteInputs(dir.path(), inputs);
    const std::map<std::string, std::string> inputs_before = InputsSnapshot(dir.path());
    if (hard) {
      fs::create_hard_link(dir / "basic.dbf", dir / "tarnvel.prn");
    } else {
      fs::create_symlink("basic.dbf", dir / "tarnvel.prn");
    }
    const RunResult run = RunTarnvel(dir.path(), "pa");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(InputsSnapshot(dir.path()), inputs_before);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "tarnvel.prn")));
    const std::string before = hard ? inputs.at("basic.dbf") : "";
    EXPECT_TRUE(ReadFile(dir / "tarnvel.prn").starts_with(before + "I/O error 101 in TARNVEL(20)\n"))
        << ReadFile(dir / "tarnvel.prn");
  }
}

// A run killed while the new file of any of its files waits beside that
// file's name leaves it there; the next run removes it, however early it
// stops, and leaves the user's files of like names alone.
TEST(FilesTouchedTest, PartialFilesOfAKilledRunAreRemovedByTheNextRun) {
  const std::vector<std::string> users = {
      ".map2.txt.tarnvel-partial-old",     "map2.txt.tarnvel-partial-Ab12Cd", ".jn1.idx.tarnvel-partial-Ab12Cd3",
      ".notes.txt.tarnvel-partial-Ab12Cd", ".map.htm.tarnvel-partial",        ".tarnvel.prn.tarnvel-partial-A-12Cd"};
  std::vector<std::string> names(std::begin(kWorkingFiles), std::end(kWorkingFiles));
  names.push_back("tarnvel.prn");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    std::map<std::string, std::string> inputs = InputBytes();
    // The printer output is written when a report is printed: here the
    // report of a missing export.
    const bool printed = name == "tarnvel.prn";
    if (printed) inputs.erase("scopus.csv");
    WriteInputs(dir.path(), inputs);
    for (const std::string& user : users) WriteFile(dir / user, "user's " + user);

    const RunResult killed = RunTarnvelKilledAfterCreate(dir.path(), name, printed ? "p" : "");
    EXPECT_EQ(killed.exit_code, 128 + SIGKILL);
    const auto partials = [&] {
      std::vector<std::string> found;
      for (const auto& [entry, bytes] : Snapshot(dir.path())) {
        if (entry.find(".tarnvel-partial-") != std::string::npos && !bytes.starts_with("user's ")) {
          found.push_back(entry);
        }
      }
      return found;
    };
    ASSERT_EQ(partials().size(), 1u);
    EXPECT_TRUE(partials()[0].starts_with("." + name + ".tarnvel-partial-")) << partials()[0];

    // The next run ends at its first report: the export has gone.
    fs::remove(dir / "scopus.csv");
    EXPECT_EQ(RunTarnvel(dir.path(), "a").exit_code, 2);
    EXPECT_EQ(partials(), std::vector<std::string>{});
    const std::map<std::string, std::string> left = Snapshot(dir.path());
    for (const std::string& user : users) {
      EXPECT_EQ(left.count(user) == 1 ? left.at(user) : "missing", "user's " + user);
    }
  }
}

// A directory with the append-only attribute takes new names, but lets none
// be renamed or removed: a new file made beside a name could never take its
// place, nor go. The run is as in a directory where nothing can be created
// (the immutable attribute): the same reports, each creation refused, and
// nothing left in the directory.
TEST(FilesTouchedTest, AppendOnlyDirectoryIsOneWhereNothingCanBeCreated) {
  std::map<int, std::vector<std::string>> reports;
  for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    SCOPED_TRACE(flag == FS_APPEND_FL ? "append-only" : "immutable");
    ScratchDir dir;
    WriteInputs(dir.path(), InputBytes());
    const std::map<std::string, std::string> before = Snapshot(dir.path());
    const ScopedFileAttribute attribute(dir.path(), flag);
    if (!attribute.set()) GTEST_SKIP() << "file attributes cannot be set here";
    const RunResult run = RunTarnvel(dir.path(), Ignores(200));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(Snapshot(dir.path()), before);
    reports[flag] = ErrorReports(run.err);
    ASSERT_FALSE(reports[flag].empty());
    EXPECT_EQ(reports[flag].front(),
              "I/O error 105 in TARNVEL(5);create file error;Create error for 'temp.dbf';(requested 'temp.dbf');"
              "Permission denied");
  }
  EXPECT_EQ(reports[FS_APPEND_FL], reports[FS_IMMUTABLE_FL]);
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
