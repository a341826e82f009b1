// Test support: scratch directories, whole-file reads and writes, and a run
// of the real binary with its standard input given and, when asked, a limit
// on its address space.
#ifndef TESTS_SUPPORT_H_
#define TESTS_SUPPORT_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The real exports beside the source tree (../shared/realdata, relative to
// it); empty when they are not there, and the tests that read them are
// then skipped with SkipWithoutRealData's message.
std::filesystem::path RealDataDir();
std::string MissingRealDataMessage();

// Today's local date as a table header stores it: year - 1900, month, day.
std::string TodayBytes();

// The whole file as bytes; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Makes `dir` the current directory for as long as the object lives.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};

// Sets a file attribute, such as append-only (FS_APPEND_FL) or immutable
// (FS_IMMUTABLE_FL; see chattr(1)), on `path` for as long as the object
// lives, where the file system and the user's privileges allow: set()
// tells whether they did.
class ScopedFileAttribute {
 public:
  ScopedFileAttribute(const std::filesystem::path& path, int flag);
  ~ScopedFileAttribute();
  ScopedFileAttribute(const ScopedFileAttribute&) = delete;
  ScopedFileAttribute& operator=(const ScopedFileAttribute&) = delete;

  bool set() const { return set_; }

 private:
  std::filesystem::path path_;
  int flag_;
  bool set_ = false;
};

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// What a run is given beyond its directory and its standard input.
struct RunOptions {
  std::vector<std::string> args;
  std::vector<std::string> env;  // "NAME=value", added to the environment
  std::vector<int> closed;       // standard descriptors (0, 1, 2) left closed
  // Standard output or error (1, 2) given as a pipe whose reader has gone.
  std::vector<int> unread;
  // With `address_space` above 0, the program's address space is limited
  // to that many bytes (RLIMIT_AS).
  size_t address_space = 0;
};

// Runs `program` with `args` in `dir`, feeding `input` on standard input.
RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const std::string& input, const std::vector<std::string>& args = {});
// The same with options; a closed descriptor takes no input or gives no
// output.
RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const std::string& input, const RunOptions& options);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_H_
