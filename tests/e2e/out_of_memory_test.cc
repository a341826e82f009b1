// Running out of memory, under a limit on the run's address space: the run
// ends as an Abort does (exit code 2, every table closed and written, the
// inputs as they were) after a fatal report that names the step, and never
// by a crash. Sanitizer builds reserve far more address space than such a
// limit allows, so there these runs are skipped.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/run_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr size_t kAddressSpace = size_t{256} << 20;
constexpr char kHeading[] = "\"Source title\",\"Link\",\"Cited by\"\n";

// An export of more bytes than the run's whole address space, in lines that
// differ from each other and hold few blanks: its table cannot be held.
void WriteLargeExport(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << kHeading;
  const std::string name_tail(190, 'x');
  const std::string link(240, 'l');
  std::string block;
  size_t written = 0;
  char number[16];
  for (size_t i = 0; written < kAddressSpace; ++i) {
    std::snprintf(number, sizeof number, "J%09zu", i);
    block += "\"" + (number + name_tail) + "\",\"" + link + "\",1\n";
    if (block.size() >= (size_t{1} << 20)) {
      out << block;
      written += block.size();
      block.clear();
    }
  }
  out << block;
}

// A reference table that claims 100,000,000 records, all there but as holes
// of a sparse file: nearly no disk, but every record read as zero bytes.
void WriteSparseBasic(const fs::path& path) {
  constexpr uint32_t kRecords = 100'000'000;
  std::string header = TableBytes(BasicFields(), {});
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((kRecords >> (8 * i)) & 0xFF);
  WriteFile(path, header);
  size_t record_length = 1;
  for (const FieldDef& field : BasicFields()) record_length += static_cast<size_t>(field.width);
  fs::resize_file(path, header.size() + size_t{kRecords} * record_length);
}

const std::vector<Journal> kJournals = {{"J1", "Nature", "10,20", "1,2,3"}};
constexpr char kSmallExport[] = "\"Source title\",\"Link\",\"Cited by\"\n\"Nature\",\"l1\",1\n\"Cell\",\"l2\",1\n";

// An input as the run found it: its length, its last change, the room it
// takes on disk and a digest of its bytes: all of them for the export, the
// header and the first of the holes for the sparse table.
struct Snapshot {
  uintmax_t size = 0;
  int64_t changed_ns = 0;
  // No block count: the file system allocates a freshly written file's
  // blocks on its own time, so that count changes with no write at all.
  size_t digest = 0;
  bool operator==(const Snapshot&) const = default;
};

constexpr size_t kDigestedBytes = kAddressSpace + (size_t{16} << 20);

Snapshot Snap(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  Snapshot snap{static_cast<uintmax_t>(st.st_size), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, 0};
  std::ifstream in(path, std::ios::binary);
  std::string block(size_t{1} << 20, '\0');
  for (size_t done = 0; done < kDigestedBytes && in; done += block.size()) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::string_view got(block.data(), static_cast<size_t>(in.gcount()));
    snap.digest = snap.digest * 1'000'003 ^ std::hash<std::string_view>()(got);
  }
  return snap;
}

// "downld.dbf" read from its header and first record only: whether it holds
// exactly the whole records its header counts, their number and the first
// one's journal name.
struct DownloadHead {
  bool whole = false;
  uint32_t records = 0;
  std::string first_journal;
};

DownloadHead ReadDownloadHead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  if (head.size() < 32) return {};
  const auto le = [&head](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(head[at + i])) << (8 * i);
    return v;
  };
  DownloadHead result;
  result.records = le(4, 4);
  const size_t header_length = le(8, 2);
  const size_t record_length = le(10, 2);
  result.whole = fs::file_size(path) == header_length + size_t{result.records} * record_length;
  if (result.records > 0 && head.size() >= header_length + 1 + 254) {
    result.first_journal = head.substr(header_length + 1, 254);
    result.first_journal.erase(result.first_journal.find_last_not_of(' ') + 1);
  }
  return result;
}

struct Case {
  std::string name;
  void (*write_inputs)(const ScratchDir& dir);
  int line;                   // the step that runs out of memory
  std::string first_journal;  // of "downld" as Abort leaves it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  return {
      {"ExportLargerThanTheLimit",
       [](const ScratchDir& dir) {
         WriteLargeExport(dir / "scopus.csv");
         WriteFile(dir / "basic.dbf", BasicBytes(kJournals));
       },
       20, "Source title"},  // the import stops before its heading is removed
      {"SparseBasicOfAHundredMillionRecords",
       [](const ScratchDir& dir) {
         WriteFile(dir / "scopus.csv", kSmallExport);
         WriteSparseBasic(dir / "basic.dbf");
       },
       41, "Nature"},  // its records are first read when they are copied
  };
}

class OutOfMemoryTest : public testing::TestWithParam<Case> {};

TEST_P(OutOfMemoryTest, EndsAsAnAbortAfterAFatalReport) {
#ifdef TARNVEL_SANITIZED_BUILD
  GTEST_SKIP() << "a limit on the address space leaves the sanitizers no room for their shadow memory";
#endif
  const Case& c = GetParam();
  ScratchDir dir;
  WriteFile(dir / "header.txt", ExampleHeader());
  c.write_inputs(dir);
  const Snapshot export_before = Snap(dir / "scopus.csv");
  const Snapshot basic_before = Snap(dir / "basic.dbf");

  testing_support::RunOptions options;
  options.address_space = kAddressSpace;
  const RunResult run = testing_support::RunProgram(TARNVEL_BINARY, dir.path(), "", options);

  EXPECT_EQ(run.exit_code, 2) << run.err;
  const std::string line = std::to_string(c.line);
  EXPECT_EQ(ErrorReports(run.err), (std::vector<std::string>{"Fatal error 950 in TARNVEL(" + line +
                                                             ");out of memory;memory ran out in the step at line " +
                                                             line}));
  EXPECT_EQ(run.err.find("Ignore"), std::string::npos) << "a fatal box offers no way on";
  EXPECT_TRUE(Snap(dir / "scopus.csv") == export_before);
  EXPECT_TRUE(Snap(dir / "basic.dbf") == basic_before);
  EXPECT_FALSE(fs::exists(dir / "map.htm"));
  // Abort closed the tables: "downld" is written whole, with the records
  // that came before memory ran out.
  const DownloadHead downld = ReadDownloadHead(dir / "downld.dbf");
  EXPECT_TRUE(downld.whole);
  EXPECT_EQ(downld.first_journal, c.first_journal);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemoryTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
