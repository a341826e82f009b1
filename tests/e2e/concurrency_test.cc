// Runs of the real binary that meet each other or are cut short: two runs in
// one directory, and a run killed at some moment followed by another. No
// table may be left damaged, every run ends with a defined exit code, and
// the run after a killed one leaves the same files as a run in a fresh
// directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/background_run.h"
#include "tests/e2e/box_reports.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/table_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// A reference table of `journals` journals and an export of `lines` lines
// over twice as many names, so that half of them are on the map.
struct Inputs {
  std::string basic, scopus, header = "<svg>";
};

Inputs Generated(int journals, int lines) {
  Inputs in;
  std::vector<Journal> list;
  for (int k = 0; k < journals; ++k) {
    const std::string k_text = std::to_string(k);
    list.push_back({"J" + k_text, "Journal " + k_text, k_text + "," + std::to_string(k % 97), "10,20,30"});
  }
  in.basic = BasicBytes(list);
  in.scopus = "\"Source title\",\"Link\",\"Cited by\"\n";
  for (int i = 0; i < lines; ++i) {
    in.scopus += "\"Journal " + std::to_string((i * 7919LL) % (2 * journals)) + "\",\"https://example.org/" +
                 std::to_string(i) + "\",1\n";
  }
  return in;
}

void WriteInputs(const fs::path& dir, const Inputs& in) {
  WriteFile(dir / "basic.dbf", in.basic);
  WriteFile(dir / "scopus.csv", in.scopus);
  WriteFile(dir / "header.txt", in.header);
}

// The files of a run that the next run must make the same again; table
// header dates left out.
std::vector<std::string> Outcome(const fs::path& dir) {
  std::vector<std::string> files;
  for (const char* name : {"map.htm", "map2.txt", "temp.dbf", "downld.dbf", "analyze.dbf"}) {
    std::string bytes = ReadFile(dir / name);
    if (bytes.size() >= 4 && std::string(name).ends_with(".dbf")) bytes.replace(1, 3, "   ");
    files.push_back(bytes);
  }
  return files;
}

// The outcome of an undisturbed run on `in`, in a directory of its own,
// given `keys`.
std::vector<std::string> ReferenceOutcome(const Inputs& in, const std::string& keys = "") {
  ScratchDir dir;
  WriteInputs(dir.path(), in);
  const RunResult run = RunTarnvel(dir.path(), keys);
  EXPECT_EQ(run.exit_code, 0);
  if (keys.empty()) {
    EXPECT_EQ(run.err, "");
  }
  return Outcome(dir.path());
}

// A run that finds its work table held by a run still going: the first
// run stands in the error box of a report during the import, holding
// "downld"; the second meets the report for a table in use and, with no
// answer, ends with 2; the first, let go on, finishes as if alone.
TEST(ConcurrencyTest, SecondRunMeetsTheTableInUse) {
  Inputs in = Generated(50, 200);
  in.scopus += "\"Journal 3\",\"https://example.org/over\",100000\n";
  const std::string overflow = "Run-time error 205 in tarnvel, module TARNVEL line 20";
  const std::vector<std::string> reference = ReferenceOutcome(in, "iy");
  ScratchDir dir, logs;
  WriteInputs(dir.path(), in);
  BackgroundRun first(dir.path(), logs.path(), /*keys_later=*/true);
  ASSERT_TRUE(WaitForReport(first));
  const RunResult second = RunTarnvel(dir.path());
  first.Answer("iy");
  const RunResult first_result = first.Wait();

  EXPECT_EQ(second.exit_code, 2);
  EXPECT_EQ(Reports(second.err), (std::vector<std::vector<std::string>>{
                                     {"Run-time error 322 in tarnvel, module TARNVEL line 19", "DBFIDX:CreateDB()",
                                      "database 'downld.dbf' exists", "but cannot use it exclusively",
                                      "RTE 322 (No database opened)"}}));
  EXPECT_EQ(first_result.exit_code, 0);
  EXPECT_EQ(Headlines(first_result.err), std::vector<std::string>{overflow});
  EXPECT_TRUE(Outcome(dir.path()) == reference);
  EXPECT_EQ(TableFaults(dir.path()), "");
}

// Two runs started together, in several rounds: whichever meets the other's
// tables stops at a report (no answer: exit code 2); none damages a table,
// and a run after them leaves what a lone run leaves.
TEST(ConcurrencyTest, TwoRunsStartedTogether) {
  const Inputs in = Generated(500, 20000);
  const std::vector<std::string> reference = ReferenceOutcome(in);
  ScratchDir dir;
  WriteInputs(dir.path(), in);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir logs_a, logs_b;
    BackgroundRun a(dir.path(), logs_a.path());
    BackgroundRun b(dir.path(), logs_b.path());
    for (const RunResult& run : {a.Wait(), b.Wait()}) {
      EXPECT_EQ(run.out, "");
      if (run.exit_code == 0) {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.exit_code, 2);
        // It stopped at a failure report with no answer.
        const std::vector<Box> boxes = Boxes(run.err);
        ASSERT_FALSE(boxes.empty()) << run.err;
        EXPECT_TRUE(boxes.back().is_report) << run.err;
      }
    }
    EXPECT_EQ(TableFaults(dir.path()), "");
  }
  const RunResult after = RunTarnvel(dir.path());
  EXPECT_EQ(after.exit_code, 0);
  EXPECT_EQ(after.err, "");
  EXPECT_TRUE(Outcome(dir.path()) == reference);
  EXPECT_EQ(TableFaults(dir.path()), "");
}

// A run killed with SIGKILL at moments spread over its length; the next run
// in the same directory ends normally and leaves what a lone run leaves.
TEST(ConcurrencyTest, RunAfterAKilledRunSucceeds) {
  const Inputs in = Generated(2000, 100000);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> reference = ReferenceOutcome(in);
  const auto length = std::chrono::steady_clock::now() - start;
  for (double fraction : {0.0, 0.05, 0.25, 0.5, 0.8}) {
    SCOPED_TRACE("killed after " + std::to_string(fraction) + " of a run");
    ScratchDir dir, logs;
    WriteInputs(dir.path(), in);
    BackgroundRun killed(dir.path(), logs.path());
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(length * fraction));
    killed.Kill();
    killed.Wait();
    const RunResult next = RunTarnvel(dir.path());
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.out, "");
    EXPECT_EQ(next.err, "");
    EXPECT_TRUE(Outcome(dir.path()) == reference);
    EXPECT_EQ(TableFaults(dir.path()), "");
  }
}

// Kills `run` as soon as `watch_fd` (watching the run's directory) tells of
// a file named `name` created there: often after the creation and before
// anything is written to it. False when the run ended, or a minute passed,
// without making the file.
bool KillOnCreation(const std::string& name, BackgroundRun& run, int watch_fd) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < give_up) {
    pollfd p{watch_fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) {
      if (!run.Running()) return false;
      continue;
    }
    const ssize_t n = read(watch_fd, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && std::strcmp(event->name, name.c_str()) == 0) {
        run.Kill();
        return true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

// The moment a work table's file is created is a moment like any other: a
// run killed there leaves nothing that keeps the next run from replacing
// it. Each table is tried several times, since the kill can land a little
// later than the creation.
TEST(ConcurrencyTest, RunKilledAsATableFileIsCreated) {
  const Inputs in = Generated(50, 200);
  const std::vector<std::string> reference = ReferenceOutcome(in);
  for (const char* table : {"temp.dbf", "downld.dbf", "analyze.dbf"}) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      SCOPED_TRACE(std::string(table) + ", attempt " + std::to_string(attempt));
      ScratchDir dir, logs;
      WriteInputs(dir.path(), in);
      const int watch_fd = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch_fd, 0);
      ASSERT_GE(inotify_add_watch(watch_fd, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
      BackgroundRun killed(dir.path(), logs.path());
      const bool hit = KillOnCreation(table, killed, watch_fd);
      close(watch_fd);
      killed.Wait();
      ASSERT_TRUE(hit) << "the run made no " << table;
      const RunResult next = RunTarnvel(dir.path());
      EXPECT_EQ(next.exit_code, 0);
      EXPECT_EQ(next.err, "");
      EXPECT_TRUE(Outcome(dir.path()) == reference);
      EXPECT_EQ(TableFaults(dir.path()), "");
      if (next.exit_code != 0) break;  // one failing attempt shows it
    }
  }
}

}  // namespace
}  // namespace e2e
