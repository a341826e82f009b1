// The same inputs run twice, once with every export imported deferred
// (records built again from the file when read past their first field)
// and once with every record held whole: every file the runs leave, what
// they show and how they end must be the same, byte for byte. The inputs
// are the examples, the import's fuzz corpus, the real exports, and
// generated exports full of what the import's field rules must handle,
// with reports passed over, aborted and listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/background_run.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/run_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

const std::string kDeferEvery = "TARNVEL_DEFERRED_IMPORT_BYTES=0";
const std::string kDeferNone = "TARNVEL_DEFERRED_IMPORT_BYTES=1000000000000000000";

// Files by name, with their bytes; directories by name alone.
std::map<std::string, std::string> DirectoryContents(const fs::path& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    contents[name] = entry.is_directory() ? "directory" : "file:" + ReadFile(entry.path());
  }
  return contents;
}

struct Outcome {
  RunResult run;
  std::map<std::string, std::string> files;
};

// `prepare` writes the inputs into an empty directory.
template <typename Prepare>
Outcome RunWith(const std::string& setting, const Prepare& prepare, const std::string& keys) {
  ScratchDir dir;
  prepare(dir.path());
  testing_support::RunOptions options;
  options.env = {setting};
  Outcome outcome;
  outcome.run = testing_support::RunProgram(TARNVEL_BINARY, dir.path(), keys, options);
  outcome.files = DirectoryContents(dir.path());
  return outcome;
}

template <typename Prepare>
void ExpectSameBothWays(const Prepare& prepare, const std::string& keys) {
  const Outcome deferred = RunWith(kDeferEvery, prepare, keys);
  const Outcome whole = RunWith(kDeferNone, prepare, keys);
  EXPECT_EQ(deferred.run.exit_code, whole.run.exit_code);
  EXPECT_EQ(deferred.run.out, whole.run.out);
  EXPECT_EQ(deferred.run.err, whole.run.err);
  ASSERT_EQ(deferred.files.size(), whole.files.size());
  for (const auto& [name, bytes] : whole.files) {
    const auto it = deferred.files.find(name);
    ASSERT_NE(it, deferred.files.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs";
  }
}

fs::path SourceDir() { return fs::path(TARNVEL_SOURCE_DIR); }

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The reference table and page start of the examples, with `scopus` as the
// export.
auto ExampleWith(const std::string& scopus) {
  return [scopus](const fs::path& dir) {
    fs::copy_file(SourceDir() / "examples" / "basic.dbf", dir / "basic.dbf");
    fs::copy_file(SourceDir() / "examples" / "header.txt", dir / "header.txt");
    WriteFile(dir / "scopus.csv", scopus);
  };
}

TEST(DeferredImportTest, ExamplesAndFuzzCorpus) {
  const fs::path examples = SourceDir() / "examples";
  ExpectSameBothWays(ExampleWith(ReadFile(examples / "scopus.csv")), Ignores(100));
  for (const fs::path& csv : FilesIn(SourceDir() / "fuzz" / "corpus" / "delimited_import", ".csv")) {
    SCOPED_TRACE(csv.filename().string());
    ExpectSameBothWays(ExampleWith(ReadFile(csv)), Ignores(1000));
  }
}

TEST(DeferredImportTest, RealExports) {
  std::vector<fs::path> exports;
  for (const fs::path& dir : {SourceDir() / ".." / "shared" / "realdata", fs::path("/work/shared/realdata")}) {
    exports = FilesIn(dir, ".csv");
    if (!exports.empty()) break;
  }
  if (exports.empty()) GTEST_SKIP() << "no real exports here";
  for (const fs::path& csv : exports) {
    SCOPED_TRACE(csv.filename().string());
    const std::string scopus = ReadFile(csv);
    ExpectSameBothWays(
        [&scopus](const fs::path& dir) {
          WriteFile(dir / "scopus.csv", scopus);
          WriteFile(dir / "basic.dbf", BasicBytes({{"J1", "Nature", "10,20", "1,2,3"}, {"J2", "Sensors", "30,40", "4,5,6"}}));
          WriteFile(dir / "header.txt", "<svg>");
        },
        Ignores(30000));
  }
}

// An export of `lines` lines drawn from a few names (short, long, alike in
// their first 100 bytes but not after, filling the field's 254 bytes or
// (unless `quiet`) past them, with blanks
// and control bytes), quoted or not, with counts that fit, are no number
// or (unless `quiet`) overflow, columns missing, blank lines, CR LF, NUL
// and end-of-file bytes, and lines longer than a read.
std::string GeneratedExport(std::mt19937& rng, int lines, bool quiet = false) {
  std::vector<std::string> names = {
      "Nature", "nature", "Sensors", "  Sensors", "Journal of Things", std::string(120, 'L') + "ong",
      std::string(120, 'L') + "ung", std::string(254, 'W'), "Tab\tName", "Ctl\x1b[2J", "Sp ace ", ""};
  std::vector<std::string> counts = {"1", "12", "99999", "-5", "2.5", "x", "", "\"7\""};
  if (!quiet) {
    names.push_back(std::string(300, 'W'));
    counts.push_back("100000");
  }
  std::string out = "\"Source title\",\"Link\",\"Cited by\"\r\n";
  for (int i = 0; i < lines; ++i) {
    const unsigned kind = rng() % 20;
    if (kind == 0) {
      out += "\n";
      continue;
    }
    const std::string& name = names[rng() % names.size()];
    const bool quoted = rng() % 3 != 0;
    out += quoted ? "\"" + name + "\"" : name;
    if (kind == 1) {
      out += "\n";  // the other columns missing
      continue;
    }
    std::string link = "https://example.org/" + std::to_string(i);
    if (kind == 2 && !quiet) link += std::string(2000, 'x');  // past a read's end, and the field's
    out += ",\"" + link + "\"," + counts[rng() % counts.size()];
    // Past a read's end in short columns: the rest reads as records of its own.
    for (int k = 0; kind == 2 && quiet && k < 700; ++k) out += ",ab";
    out += kind == 3 ? "\r\n" : kind == 4 ? std::string("\0tail\n", 6) : kind == 5 ? "\x1a\n" : "\n";
  }
  return out;
}

TEST(DeferredImportTest, GeneratedExports) {
  // Ignore every report, abort at the first, or list the call stack and
  // the variables first.
  const std::vector<std::string> keys = {Ignores(5000), "", "cd" + Ignores(5000), "iya"};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Without reports, the deferred records keep which of them share a name.
    const std::string scopus = GeneratedExport(rng, 300 + static_cast<int>(rng() % 700), seed % 3 == 0);
    ExpectSameBothWays(ExampleWith(scopus), keys[seed % keys.size()]);
  }
}

// Reports after the import, with "downld" open: an index that cannot be
// created leaves the seeks of the page without it.
TEST(DeferredImportTest, ReportsAfterTheImport) {
  std::mt19937 rng(99);
  const std::string scopus = GeneratedExport(rng, 400);
  for (const std::string& keys : {Ignores(100), std::string("iyiyd") + Ignores(100), std::string("iya")}) {
    SCOPED_TRACE(keys.substr(0, 5));
    ExpectSameBothWays(
        [&scopus](const fs::path& dir) {
          ExampleWith(scopus)(dir);
          fs::create_directory(dir / "jn2.idx");
        },
        keys);
  }
}

// While a report waits for its key, the export changes in place: the
// records imported deferred are all held whole before the box shows, so
// the run leaves what it would with the export as it was.
TEST(DeferredImportTest, ExportChangedWhileAReportWaits) {
  std::string scopus = "\"Source title\",\"Link\",\"Cited by\"\n";
  for (int i = 0; i < 300; ++i) {
    scopus += "\"Journal " + std::to_string(i % 7) + "\",\"https://example.org/" + std::to_string(i) + "\",1\n";
  }
  const auto prepare = [&scopus](const fs::path& dir) {
    ExampleWith(scopus)(dir);
    fs::create_directory(dir / "jn2.idx");
  };
  const std::string keys = Ignores(100);
  const Outcome expected = RunWith(kDeferNone, prepare, keys);

  ScratchDir dir, logs;
  prepare(dir.path());
  BackgroundRun run(dir.path(), logs.path(), /*keys_later=*/true, {kDeferEvery});
  // The first report is the index's, at line 42, after the import.
  ASSERT_TRUE(WaitForReport(run));
  ASSERT_NE(ReadFile(run.err_path()).find("TARNVEL(42)"), std::string::npos);
  {
    std::fstream file(dir / "scopus.csv", std::ios::in | std::ios::out | std::ios::binary);
    std::string changed = scopus;
    for (char& c : changed) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    file.write(changed.data(), static_cast<std::streamsize>(changed.size()));
  }
  run.Answer(keys);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exit_code, expected.run.exit_code);
  EXPECT_EQ(result.err, expected.run.err);
  for (const std::string name : {"downld.dbf", "map.htm", "map2.txt", "jn1.idx", "analyze.dbf"}) {
    EXPECT_TRUE(ReadFile(dir / name) == expected.files.at(name).substr(5)) << name << " differs";
  }
}

}  // namespace
}  // namespace e2e
