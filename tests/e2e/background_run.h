// A run of the real binary in the background, whose keys may be given
// while a report waits for them.
#ifndef TESTS_E2E_BACKGROUND_RUN_H_
#define TESTS_E2E_BACKGROUND_RUN_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/box_reports.h"
#include "tests/support.h"

namespace e2e {

// A run in the background, its output kept in files outside the directory
// it works in. Its standard input is empty, or with `keys_later` a pipe
// that stays open until Answer() gives the keys. `env` holds "NAME=value"
// settings added to its environment.
class BackgroundRun {
 public:
  BackgroundRun(const std::filesystem::path& dir, const std::filesystem::path& log_dir, bool keys_later = false,
                const std::vector<std::string>& env = {})
      : out_path_(log_dir / "out"), err_path_(log_dir / "err") {
    std::string program = TARNVEL_BINARY;
    char* argv[] = {program.data(), nullptr};
    const std::string dir_text = dir.string(), out_text = out_path_.string(), err_text = err_path_.string();
    int keys[2] = {-1, -1};
    if (keys_later && pipe2(keys, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int in = keys_later ? dup(keys[0]) : open("/dev/null", O_RDONLY);
      const int out = open(out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || chdir(dir_text.c_str()) != 0) _exit(126);
      for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execv(argv[0], argv);
      _exit(127);
    }
    if (keys_later) {
      close(keys[0]);
      keys_fd_ = keys[1];
    }
  }
  ~BackgroundRun() {
    CloseKeys();
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }

  // Writes the keys, then ends the input.
  void Answer(const std::string& keys) {
    if (keys_fd_ >= 0 && write(keys_fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "the keys could not be given";
    }
    CloseKeys();
  }
  const std::filesystem::path& err_path() const { return err_path_; }

  bool Running() {
    if (!waited_ && waitpid(pid_, &status_, WNOHANG) == pid_) waited_ = true;
    return !waited_;
  }
  void Kill() {
    if (!waited_) kill(pid_, SIGKILL);
  }
  // The exit code, or 128 plus the signal that ended it.
  testing_support::RunResult Wait() {
    CloseKeys();
    if (!waited_) waitpid(pid_, &status_, 0);
    waited_ = true;
    testing_support::RunResult result;
    result.exit_code = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    result.out = testing_support::ReadFile(out_path_);
    result.err = testing_support::ReadFile(err_path_);
    return result;
  }

 private:
  void CloseKeys() {
    if (keys_fd_ >= 0) close(keys_fd_);
    keys_fd_ = -1;
  }

  std::filesystem::path out_path_, err_path_;
  int keys_fd_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

// Waits until `run` shows a failure report and waits for a key; false when
// it ended, or a minute passed, first.
inline bool WaitForReport(BackgroundRun& run) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < give_up) {
    const std::vector<Box> boxes = Boxes(testing_support::ReadFile(run.err_path()));
    // The choices line follows the frame: the box is whole once it shows.
    if (!boxes.empty() && boxes.back().is_report) return true;
    if (!run.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace e2e

#endif  // TESTS_E2E_BACKGROUND_RUN_H_
