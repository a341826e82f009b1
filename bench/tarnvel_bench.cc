// tarnvel_bench: measures whole runs of tarnvel on large generated inputs.
//
//   tarnvel_bench <tarnvel binary>
//   tarnvel_bench <tarnvel binary> <lines> [export journals] [reference journals] [dir]
//
// Without further arguments it measures three cases over a reference table
// of 30,000 journals: an export of its heading only, one of 20,000 lines (a
// full-size export) and one of 1,000,000 lines, each over 20,000 journals.
// Otherwise it measures the one case given, in `dir` when given (kept). The
// export has quoted names, a link, a number and further columns, about 300
// bytes a line.
//
// Each case is run five times in a fresh directory (the working files of
// the run before removed) and five times over the files of the run before,
// and prints the median wall times and the peak memory beside the floor:
// the time to merely read the export once and write files of the sizes the
// run leaves, through the page cache (also the median of five). Timings on a
// shared machine vary from run to run; the medians keep one slow run from
// deciding the figures.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tables/dbf_table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class ReportToStderr : public tables::FailureSink {
 public:
  void Raise(const tables::Failure& failure) override {
    std::cerr << "table error " << failure.code << ": " << failure.text << "\n";
    std::exit(1);
  }
};

std::string JournalName(size_t i) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Journal of Generated Studies %06zu, Series %c", i, static_cast<char>('A' + i % 26));
  return buf;
}

void WriteExport(const fs::path& path, size_t lines, size_t journals, std::mt19937_64& rng) {
  std::ofstream out(path, std::ios::binary);
  out << "\"Source title\",\"Link\",\"Cited by\",\"Authors\",\"Title\",\"Year\",\"Document Type\"\n";
  std::string line;
  for (size_t i = 0; i < lines; ++i) {
    line.clear();
    line += '"' + JournalName(rng() % journals) + "\",";
    line += "\"https://www.scopus.example/inward/record.uri?eid=2-s2.0-" + std::to_string(85000000000 + i) +
            "&partnerID=40&md5=0123456789abcdef0123456789abcdef\",";
    line += std::to_string(rng() % 200) + ",";
    line += "\"Author A., Author B., Author C., Author D.\",";
    line += "\"A generated title on the measurement of generated things, number " + std::to_string(i) + "\",";
    line += "2021,\"Article\"\n";
    out << line;
  }
}

void WriteReference(const fs::path& path, size_t reference, size_t export_journals, std::mt19937_64& rng) {
  ReportToStderr sink;
  const std::vector<tables::FieldSpec> fields = {
      {"ID", 'C', 10, 0}, {"JN", 'C', 150, 0}, {"TRANS", 'C', 20, 0}, {"RGB", 'C', 15, 0}};
  if (!tables::DbfTable::Create(path.string(), fields, sink)) std::exit(1);
  auto table = tables::DbfTable::Open(path.string(), tables::ShareMode::kExclusive, sink);
  if (!table) std::exit(1);
  for (size_t i = 0; i < reference; ++i) {
    // Most reference journals occur in the export; the rest stay grey.
    const std::string name = i < export_journals ? JournalName(i) : "Reference Journal " + std::to_string(i);
    const uint32_t recno = table->AppendBlank();
    table->PutField(recno, 0, tables::Value("J" + std::to_string(i)), sink);
    table->PutField(recno, 1, tables::Value(name), sink);
    table->PutField(recno, 2, tables::Value(std::to_string(rng() % 1000) + "," + std::to_string(rng() % 700)), sink);
    table->PutField(recno, 3,
                    tables::Value(std::to_string(rng() % 256) + "," + std::to_string(rng() % 256) + "," +
                                  std::to_string(rng() % 256)),
                    sink);
  }
  if (!table->Close()) std::exit(1);
}

struct RunFigures {
  double seconds = 0;
  long peak_kib = 0;
  int exit_code = -1;
};

RunFigures RunProgram(const std::string& binary, const fs::path& dir) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  RunFigures figures;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.peak_kib = usage.ru_maxrss;
  figures.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

// Reads `source` once and writes `bytes` bytes to `target`, through the page cache.
double Floor(const fs::path& source, const fs::path& target, uintmax_t bytes) {
  std::vector<char> buf(1 << 20);
  const auto start = Clock::now();
  const int in = open(source.c_str(), O_RDONLY);
  while (read(in, buf.data(), buf.size()) > 0) {
  }
  close(in);
  const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (uintmax_t left = bytes; left > 0;) {
    const size_t n = left < buf.size() ? static_cast<size_t>(left) : buf.size();
    if (write(out, buf.data(), n) <= 0) break;
    left -= n;
  }
  close(out);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fs::remove(target);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

constexpr const char* kWorkingFiles[] = {"map.htm", "map2.txt", "temp.dbf", "downld.dbf", "analyze.dbf",
                                         "jn1.idx", "jn2.idx",  "cntind.idx"};

struct Case {
  size_t lines, journals, reference;
};

// Measures one case in `dir`; false when a run failed.
bool Measure(const std::string& binary, const Case& c, const fs::path& dir) {
  fs::create_directories(dir);
  std::mt19937_64 rng(20261212);
  WriteExport(dir / "scopus.csv", c.lines, c.journals, rng);
  WriteReference(dir / "basic.dbf", c.reference, c.journals, rng);
  std::ofstream(dir / "header.txt", std::ios::binary) << "<html><body><svg width='1000' height='700'>";

  // Written data reaches the disk before timing starts, and the page cache
  // is warm for both measurements alike.
  sync();
  Floor(dir / "scopus.csv", dir / "floor.tmp", 0);
  constexpr int kRuns = 5;
  std::vector<double> fresh_seconds, rerun_seconds;
  long peak_kib = 0;
  int exit_code = 0;
  auto run = [&](std::vector<double>& seconds) {
    const RunFigures figures = RunProgram(binary, dir);
    seconds.push_back(figures.seconds);
    peak_kib = std::max(peak_kib, figures.peak_kib);
    if (figures.exit_code != 0) exit_code = figures.exit_code;
  };
  for (int i = 0; i < kRuns; ++i) {
    for (const char* name : kWorkingFiles) fs::remove(dir / name);
    sync();
    run(fresh_seconds);
  }
  for (int i = 0; i < kRuns; ++i) run(rerun_seconds);

  uintmax_t written = 0;
  for (const char* name : kWorkingFiles) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(dir / name, ec);
    if (!ec) written += size;
  }
  std::vector<double> floor_seconds;
  for (int i = 0; i < kRuns; ++i) floor_seconds.push_back(Floor(dir / "scopus.csv", dir / "floor.tmp", written));
  const double fresh = Median(fresh_seconds);
  const double rerun = Median(rerun_seconds);
  const double floor = Median(floor_seconds);

  const uintmax_t export_bytes = fs::file_size(dir / "scopus.csv");
  std::printf("export: %zu lines, %.1f MB, %zu journals; reference: %zu journals\n", c.lines, export_bytes / 1e6,
              c.journals, c.reference);
  for (const auto& [label, seconds] : {std::pair{"fresh", &fresh_seconds}, std::pair{"rerun", &rerun_seconds}}) {
    std::printf("  %s runs:", label);
    for (const double s : *seconds) std::printf(" %.4f", s);
    std::printf(" s\n");
  }
  std::printf("  run:    %.4f s fresh, %.4f s over the files of a run before (medians of %d); "
              "peak memory %.1f MiB; exit code %d\n",
              fresh, rerun, kRuns, peak_kib / 1024.0, exit_code);
  std::printf("  floor:  %.4f s (median of %d; read the export once, write %.1f MB)\n", floor, kRuns,
              written / 1e6);
  std::printf("  ratio:  %.1f fresh, %.1f rerun\n", fresh / floor, rerun / floor);
  return exit_code == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: tarnvel_bench <tarnvel binary> [lines [export journals [reference journals [dir]]]]\n";
    return 2;
  }
  const std::string binary = fs::absolute(argv[1]).string();
  const fs::path scratch = fs::temp_directory_path() / ("tarnvel-bench-" + std::to_string(getpid()));
  if (argc == 2) {
    bool ok = true;
    for (const size_t lines : {size_t{0}, size_t{20000}, size_t{1000000}}) {
      ok = Measure(binary, Case{lines, 20000, 30000}, scratch) && ok;
      fs::remove_all(scratch);
    }
    return ok ? 0 : 1;
  }
  const Case c{std::stoul(argv[2]), argc > 3 ? std::stoul(argv[3]) : 20000, argc > 4 ? std::stoul(argv[4]) : 30000};
  const bool keep = argc > 5;
  const fs::path dir = keep ? fs::path(argv[5]) : scratch;
  const bool ok = Measure(binary, c, dir);
  if (!keep) fs::remove_all(dir);
  return ok ? 0 : 1;
}
