// tarnvel_bench: measures whole runs of tarnvel on large generated inputs.
//
//   tarnvel_bench [--runs N] [--beside <other binary>]... <tarnvel binary> [lines [export journals [reference journals [dir]]]]
//
// Without a line count it measures three cases over a reference table of
// 30,000 journals: an export of its heading only, one of 20,000 lines (a
// full-size export) and one of 1,000,000 lines, each over 20,000 journals.
// Otherwise it measures the one case given, in `dir` when given (kept). The
// export has quoted names, a link, a number and further columns, about 300
// bytes a line.
//
// Each case is run five times (or N) in a fresh directory (the working files of
// the run before removed) and five times over the files of the run before,
// and prints the median wall times and the peak memory beside the floor:
// the time to merely read the export once and write files of the sizes the
// run leaves, through the page cache (also the median of five). Binaries
// given with --beside are measured side by side with the first, their runs
// taken in turn with its runs, so that a machine whose speed drifts over
// minutes treats them alike; each gets its own figures and its ratio to the
// first. Timings on a shared machine vary from run to run; the medians keep
// one slow run from deciding the figures.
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

// Measures one case in `dir` for every binary; false when a run failed.
bool Measure(const std::vector<std::string>& binaries, const Case& c, const fs::path& dir, int runs) {
  fs::create_directories(dir);
  std::mt19937_64 rng(20261212);
  WriteExport(dir / "scopus.csv", c.lines, c.journals, rng);
  WriteReference(dir / "basic.dbf", c.reference, c.journals, rng);
  std::ofstream(dir / "header.txt", std::ios::binary) << "<html><body><svg width='1000' height='700'>";

  // Written data reaches the disk before timing starts, and the page cache
  // is warm for both measurements alike.
  sync();
  Floor(dir / "scopus.csv", dir / "floor.tmp", 0);
  struct Figures {
    std::vector<double> fresh, rerun;
    long peak_kib = 0;
    int exit_code = 0;
  };
  std::vector<Figures> figures(binaries.size());
  auto run = [&](size_t b, bool fresh) {
    if (fresh) {
      for (const char* name : kWorkingFiles) fs::remove(dir / name);
      sync();
    }
    const RunFigures one = RunProgram(binaries[b], dir);
    (fresh ? figures[b].fresh : figures[b].rerun).push_back(one.seconds);
    figures[b].peak_kib = std::max(figures[b].peak_kib, one.peak_kib);
    if (one.exit_code != 0) figures[b].exit_code = one.exit_code;
  };
  for (int i = 0; i < runs; ++i) {
    for (size_t b = 0; b < binaries.size(); ++b) run(b, true);
  }
  // A run over the files of a run before: the first binary's own files
  // for each binary in turn.
  for (int i = 0; i < runs; ++i) {
    for (size_t b = 0; b < binaries.size(); ++b) run(b, false);
  }

  uintmax_t written = 0;
  for (const char* name : kWorkingFiles) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(dir / name, ec);
    if (!ec) written += size;
  }
  std::vector<double> floor_seconds;
  for (int i = 0; i < runs; ++i) floor_seconds.push_back(Floor(dir / "scopus.csv", dir / "floor.tmp", written));
  const double floor = Median(floor_seconds);

  const uintmax_t export_bytes = fs::file_size(dir / "scopus.csv");
  std::printf("export: %zu lines, %.1f MB, %zu journals; reference: %zu journals\n", c.lines, export_bytes / 1e6,
              c.journals, c.reference);
  bool ok = true;
  const double first_fresh = Median(figures[0].fresh);
  const double first_rerun = Median(figures[0].rerun);
  for (size_t b = 0; b < binaries.size(); ++b) {
    const Figures& f = figures[b];
    const double fresh = Median(f.fresh);
    const double rerun = Median(f.rerun);
    std::printf("  %s\n", binaries[b].c_str());
    for (const auto& [label, seconds] : {std::pair{"fresh", &f.fresh}, std::pair{"rerun", &f.rerun}}) {
      std::printf("    %s runs:", label);
      for (const double s : *seconds) std::printf(" %.4f", s);
      std::printf(" s\n");
    }
    std::printf("    run:    %.4f s fresh, %.4f s over the files of a run before (medians of %d, rerun/fresh %.2f); "
                "peak memory %.1f MiB; exit code %d\n",
                fresh, rerun, runs, rerun / fresh, f.peak_kib / 1024.0, f.exit_code);
    std::printf("    ratio:  %.1f fresh, %.1f rerun to the floor", fresh / floor, rerun / floor);
    if (b > 0) std::printf("; %.2f fresh, %.2f rerun to the first binary", fresh / first_fresh, rerun / first_rerun);
    std::printf("\n");
    ok = ok && f.exit_code == 0;
  }
  std::printf("  floor:  %.4f s (median of %d; read the export once, write %.1f MB)\n", floor, runs,
              written / 1e6);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> beside;
  std::vector<std::string> args;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::string(argv[i]) == "--beside" && i + 1 < argc) {
      beside.push_back(fs::absolute(argv[++i]).string());
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.empty()) {
    std::cerr << "usage: tarnvel_bench [--runs N] [--beside <other binary>]... <tarnvel binary> "
                 "[lines [export journals [reference journals [dir]]]]\n";
    return 2;
  }
  std::vector<std::string> binaries = {fs::absolute(args[0]).string()};
  binaries.insert(binaries.end(), beside.begin(), beside.end());
  const fs::path scratch = fs::temp_directory_path() / ("tarnvel-bench-" + std::to_string(getpid()));
  if (args.size() == 1) {
    bool ok = true;
    for (const size_t lines : {size_t{0}, size_t{20000}, size_t{1000000}}) {
      ok = Measure(binaries, Case{lines, 20000, 30000}, scratch, runs) && ok;
      fs::remove_all(scratch);
    }
    return ok ? 0 : 1;
  }
  const Case c{std::stoul(args[1]), args.size() > 2 ? std::stoul(args[2]) : 20000,
               args.size() > 3 ? std::stoul(args[3]) : 30000};
  const bool keep = args.size() > 4;
  const fs::path dir = keep ? fs::path(args[4]) : scratch;
  const bool ok = Measure(binaries, c, dir, runs);
  if (!keep) fs::remove_all(dir);
  return ok ? 0 : 1;
}
