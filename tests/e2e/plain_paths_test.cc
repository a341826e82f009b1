// The same inputs run twice: as the program ships, and with the platform's
// switch "--plain-paths", which turns every fast path of the table runtime
// off. Every file the runs leave, what they show and how they end must be
// the same, byte for byte: with every report passed over, and with Abort
// answered at each report in turn. The inputs are the examples, the
// import's fuzz corpus, the real exports and generated ones. The plain
// count compares every record for every name: the inputs stay at a few
// thousand lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/run_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// Writes a run's inputs into an empty directory.
using Prepare = std::function<void(const fs::path& dir)>;

// Every report passed over; within what a pipe holds, so that standard
// input is written whole before the run reads it.
const std::string kIgnoreAll = Ignores(30000);

struct Outcome {
  RunResult run;
  std::map<std::string, std::string> files;  // by name: "file:" and the bytes, or "directory"
};

Outcome RunOnce(const Prepare& prepare, const std::string& keys, bool plain) {
  ScratchDir dir;
  prepare(dir.path());
  testing_support::RunOptions options;
  if (plain) options.args = {"--plain-paths"};
  Outcome outcome;
  outcome.run = testing_support::RunProgram(TARNVEL_BINARY, dir.path(), keys, options);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    outcome.files[entry.path().filename().string()] =
        entry.is_directory() ? "directory" : "file:" + ReadFile(entry.path());
  }
  return outcome;
}

// Where two byte strings first differ, for a message that does not print
// megabytes.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return std::to_string(a.size()) + " against " + std::to_string(b.size()) + " bytes, first differing at " +
         std::to_string(in_a - a.begin());
}

// Runs both ways and expects the same outcome; gives the fast run's.
Outcome ExpectSameBothWays(const Prepare& prepare, const std::string& keys) {
  Outcome fast = RunOnce(prepare, keys, false);
  const Outcome plain = RunOnce(prepare, keys, true);
  EXPECT_EQ(fast.run.exit_code, plain.run.exit_code);
  EXPECT_EQ(fast.run.out, plain.run.out);
  EXPECT_TRUE(fast.run.err == plain.run.err) << "standard error: " << FirstDifference(fast.run.err, plain.run.err);
  std::vector<std::string> fast_names, plain_names;
  for (const auto& [name, bytes] : fast.files) fast_names.push_back(name);
  for (const auto& [name, bytes] : plain.files) plain_names.push_back(name);
  EXPECT_EQ(fast_names, plain_names);
  for (const auto& [name, bytes] : fast.files) {
    const auto it = plain.files.find(name);
    if (it == plain.files.end()) continue;
    EXPECT_TRUE(it->second == bytes) << name << ": " << FirstDifference(bytes, it->second);
  }
  return fast;
}

// Runs both ways with every report passed over, then once for each report,
// answering Abort there.
void ExpectSameAtEveryReport(const Prepare& prepare) {
  const Outcome all = ExpectSameBothWays(prepare, kIgnoreAll);
  const size_t reports = ErrorReports(all.run.err).size();
  ASSERT_GT(reports, 0u);
  for (size_t k = 0; k < reports; ++k) {
    SCOPED_TRACE("Abort at report " + std::to_string(k + 1) + " of " + std::to_string(reports));
    const Outcome aborted = ExpectSameBothWays(prepare, Ignores(static_cast<int>(k)) + "a");
    EXPECT_EQ(aborted.run.exit_code, 2);
  }
}

fs::path SourceDir() { return fs::path(TARNVEL_SOURCE_DIR); }

std::vector<fs::path> CsvFilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".csv") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The example reference table and page start, with `scopus` as the export.
Prepare ExampleWith(const std::string& scopus) {
  return [scopus](const fs::path& dir) {
    fs::copy_file(SourceDir() / "examples" / "basic.dbf", dir / "basic.dbf");
    fs::copy_file(SourceDir() / "examples" / "header.txt", dir / "header.txt");
    WriteFile(dir / "scopus.csv", scopus);
  };
}

TEST(PlainPathsTest, ExamplesAndFuzzCorpus) {
  ExpectSameBothWays(ExampleWith(ReadFile(SourceDir() / "examples" / "scopus.csv")), kIgnoreAll);
  for (const fs::path& csv : CsvFilesIn(SourceDir() / "fuzz" / "corpus" / "delimited_import")) {
    SCOPED_TRACE(csv.filename().string());
    ExpectSameBothWays(ExampleWith(ReadFile(csv)), kIgnoreAll);
  }
}

// One export a test, so that they run side by side.
class PlainPathsRealExportTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlainPathsRealExportTest, SameBothWays) {
  const fs::path data = testing_support::RealDataDir();
  if (data.empty()) GTEST_SKIP() << testing_support::MissingRealDataMessage();
  ASSERT_TRUE(fs::is_regular_file(data / GetParam()));
  ExpectSameBothWays(ExampleWith(ReadFile(data / GetParam())), kIgnoreAll);
}

INSTANTIATE_TEST_SUITE_P(Files, PlainPathsRealExportTest,
                         ::testing::Values("scopus-export-bibx-docs.csv", "scopus-export-litstudy-joined.csv",
                                           "scopus-export-scientopy-ble.csv",
                                           "scopus-export-techminer-resaved.csv"));

// Names that the import, the keys and the count must tell apart or take as
// one: cases, leading and trailing blanks, names equal in their first 100
// bytes (the key's length), one that fills the field, bytes above 0x7F, a
// tab, none.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {
      "Nature", "nature", "Nature  ", "  Nature", "Sensors", std::string(100, 'L') + "ong",
      std::string(100, 'L') + "ung", std::string(254, 'W'), "\xe9t\xe9", "Tab\tName", ""};
  return names;
}

// A reference table over some of the names, two of its records deleted
// (one of them a name that also stands live).
std::string GeneratedBasic() {
  const std::vector<std::string>& names = Names();
  return BasicBytes({{"J1", names[0], "10,20", "1,2,3"},
                     {"J2", names[4], "30,40", "4,5,6"},
                     {"J3", names[5], "50,60", "7,8,9"},
                     {"J4", names[6], "70,80", "10,11,12"},
                     {"J5", names[4], "90,100", "13,14,15", /*deleted=*/true},
                     {"J6", "Gone", "110,120", "16,17,18", /*deleted=*/true},
                     {"J7", names[7].substr(0, 150), "130,140", "19,20,21"},
                     {"J8", names[8], "150,160", "22,23,24"}});
}

struct ExportShape {
  unsigned seed = 1;
  int lines = 0;
  // One count in about this many lines too wide for its field (a report);
  // 0: none.
  int overflow_every = 0;
  size_t title_bytes = 0;  // in a further column, which no field takes
};

// An export of names drawn from Names(), quoted or not, with blank lines,
// CR LF, lines that end after the name, and counts that fit, are no number,
// or (as the shape says) overflow.
std::string GeneratedExport(const ExportShape& shape) {
  std::mt19937 rng(shape.seed);
  const std::vector<std::string> counts = {"1", "12", "0", "-3", "2.5", "x", "", "\"7\""};
  const std::string title(shape.title_bytes, 't');
  std::string out = "\"Source title\",\"Link\",\"Cited by\",\"Title\"\n";
  for (int i = 0; i < shape.lines; ++i) {
    const unsigned kind = rng() % 16;
    if (kind == 0) {
      out += "\n";
      continue;
    }
    const std::string& name = Names()[rng() % Names().size()];
    out += rng() % 3 == 0 ? name : "\"" + name + "\"";
    if (kind == 1) {
      out += "\n";
      continue;
    }
    const bool overflow = shape.overflow_every > 0 && rng() % static_cast<unsigned>(shape.overflow_every) == 0;
    out += ",\"https://example.org/" + std::to_string(i) + "\"," + (overflow ? "100000" : counts[rng() % counts.size()]);
    out += ",\"" + title + "\"";
    out += kind == 2 ? "\r\n" : "\n";
  }
  return out;
}

Prepare GeneratedWith(const std::string& scopus) {
  return [scopus](const fs::path& dir) {
    WriteFile(dir / "basic.dbf", GeneratedBasic());
    WriteFile(dir / "header.txt", ExampleHeader());
    WriteFile(dir / "scopus.csv", scopus);
  };
}

struct GeneratedCase {
  const char* name;
  ExportShape shape;
};

void PrintTo(const GeneratedCase& c, std::ostream* out) { *out << c.name; }

class PlainPathsGeneratedTest : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(PlainPathsGeneratedTest, SameBothWays) {
  ExpectSameBothWays(GeneratedWith(GeneratedExport(GetParam().shape)), kIgnoreAll);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, PlainPathsGeneratedTest,
    ::testing::Values(GeneratedCase{"NamesAlikeAndBlankLines", {1, 3000, 0, 0}},
                      GeneratedCase{"ReportsInTheImport", {2, 2000, 150, 0}},
                      // Over 4 MiB, in lines shorter than a read: the fast
                      // import reads the file in several ranges at once.
                      GeneratedCase{"ReportsInSeveralRangesOfTheFile", {3, 3300, 300, 1300}}),
    [](const ::testing::TestParamInfo<GeneratedCase>& info) { return std::string(info.param.name); });

// Reports in the import, and at the index of "downld" that cannot be made,
// after which the count walks the table in record order: Abort at each of
// them leaves the same files.
TEST(PlainPathsTest, AbortAtEachReport) {
  const std::string scopus = GeneratedExport({4, 120, 40, 0});
  ExpectSameAtEveryReport([&scopus](const fs::path& dir) {
    GeneratedWith(scopus)(dir);
    fs::create_directory(dir / "jn1.idx");
  });
}

}  // namespace
}  // namespace e2e
