/*
 * Test helpers that find the real data directory, make scratch directories that delete themselves,
 * read and write whole files, and temporarily change the current directory or a file attribute,
 * undoing the change on destruction. RunProgram forks a child with pipes for its three standard
 * streams and applies the RunOptions settings in the child before exec. The parent then writes the
 * input while two threads collect output, and finally waits for the child to turn its status into
 * an exit code.
 */
#include "tests/support.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

// An empty path means the data is absent, so callers can test for emptiness and skip.
std::filesystem::path RealDataDir() {
  const std::filesystem::path dir = TARNVEL_REAL_DATA_DIR;
  return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

std::string MissingRealDataMessage() {
  return "the real exports are not at " + std::string(TARNVEL_REAL_DATA_DIR) + ": their tests are skipped";
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnvel-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern then holds the created directory.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Tests may leave directories without write permission behind.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    // Adding owner read, write and execute lets remove_all enter and empty every directory; errors
    // go to ec and are ignored.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TodayBytes() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts years since 1900 and is masked to its low byte; the month is shifted from 0-11
  // to 1-12.
  return {static_cast<char>(local.tm_year & 0xFF), static_cast<char>(local.tm_mon + 1),
          static_cast<char>(local.tm_mday)};
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // Truncation replaces any earlier contents, and binary mode keeps the bytes untranslated.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() { std::filesystem::current_path(previous_); }

namespace {

// Adds `flag` to the attributes of `path`, or takes it away; false when
// that cannot be done.
bool ChangeAttribute(const std::filesystem::path& path, int flag, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that only the one bit changes when they are written back.
  bool changed = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (changed) {
    flags = on ? flags | flag : flags & ~flag;
    changed = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return changed;
}

}  // namespace

ScopedFileAttribute::ScopedFileAttribute(const std::filesystem::path& path, int flag)
    : path_(path), flag_(flag), set_(ChangeAttribute(path, flag, true)) {}

ScopedFileAttribute::~ScopedFileAttribute() {
  if (set_) ChangeAttribute(path_, flag_, false);
}

namespace {

std::string Drain(int fd) {
  std::string data;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  close(fd);
  return data;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const std::string& input, const std::vector<std::string>& args) {
  // This overload just wraps the arguments in default options.
  RunOptions options;
  options.args = args;
  return RunProgram(program, dir, input, options);
}

RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const std::string& input, const RunOptions& options) {
  const auto closed = [&options](int fd) {
    return std::find(options.closed.begin(), options.closed.end(), fd) != options.closed.end();
  };
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // putenv keeps the pointer it is given, so the child needs its own mutable strings that outlive
  // the exec.
  std::vector<std::string> env = options.env;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Extra pipe ends left open in the child would stop the parent's readers from ever seeing end
    // of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    for (int fd : options.closed) close(fd);
    for (int fd : options.unread) {
      int unread_pipe[2];
      // Exit codes 124 to 127 mark setup failures: an unread pipe, the limit, chdir and exec
      // respectively.
      if (pipe(unread_pipe) != 0 || dup2(unread_pipe[1], fd) != fd) _exit(124);
      close(unread_pipe[0]);
      // With its read end closed, the pipe at fd makes every write to it fail.
      if (unread_pipe[1] != fd) close(unread_pipe[1]);
    }
    // Started as from a shell, whatever this process ignores: a write to a
    // pipe nobody reads would end the program unless it sees to that.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (std::string& setting : env) putenv(setting.data());
    if (options.address_space > 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space), static_cast<rlim_t>(options.address_space)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent drops the child's ends so that its own reads end when the child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  // Draining both outputs while input is still being written prevents a deadlock when the child
  // fills a pipe.
  std::thread out_reader([&] { result.out = Drain(out_pipe[0]); });
  std::thread err_reader([&] { result.err = Drain(err_pipe[0]); });
  size_t written = 0;
  // A closed standard input takes nothing; the pipe's writes would fail.
  while (!closed(0) && written < input.size()) {
    const ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(in_pipe[1]);
  out_reader.join();
  err_reader.join();
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, so SIGKILL gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace testing_support
