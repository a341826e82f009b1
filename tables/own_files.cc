#include "tables/own_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <vector>

#include "tables/file_io.h"
#include "tables/file_release.h"

namespace tables {
namespace {

// "." + base + ".tarnvel-partial-" + six letters or digits: hidden, and
// named after the program and what it holds, so that no file of a user's
// is taken for one.
constexpr std::string_view kPartialMark = ".tarnvel-partial-";
constexpr char kRandomPattern[] = "XXXXXX";
constexpr size_t kRandomLength = sizeof kRandomPattern - 1;

std::string DirectoryOf(const PathParts& parts) { return parts.dir.empty() ? "." : std::string(parts.dir); }

// A directory with the append-only attribute lets names be added but none
// be renamed or removed: a partial file made there would stay for good.
bool OnlyAddsNames(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool append_only = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  close(fd);
  return append_only;
}

mode_t PlainCreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes to `out` the bytes of the regular file named `path`, where there
// is one; a link or anything else under the name has none, and is not
// opened: opening a device or a FIFO can do things of its own.
bool CopyRegularFile(const std::string& path, int out) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const int in = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno == ENOENT || errno == ELOOP;
  const bool copied = fstat(in, &st) == 0 && (!S_ISREG(st.st_mode) || CopyToEnd(in, out));
  CloseKeepingErrno(in);
  return copied;
}

}  // namespace

PartialFile::~PartialFile() { Discard(); }

bool PartialFile::Create(const std::string& path, std::optional<mode_t> mode) {
  Discard();
  const PathParts parts = SplitPath(path);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      // A file that this user may not write keeps what it holds, as it
      // would have when written in place; a new one takes its permissions.
      if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return false;
      if (!mode) mode = st.st_mode & 0777;
    }
  }
  if (OnlyAddsNames(DirectoryOf(parts))) {
    errno = EPERM;
    return false;
  }
  std::string partial =
      std::string(parts.dir) + "." + std::string(parts.base) + std::string(kPartialMark) + kRandomPattern;
  // Made for its owner alone, then given its permissions.
  const int fd = mkostemp(partial.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fchmod(fd, mode ? *mode : PlainCreationMode());
  path_ = path;
  partial_path_ = std::move(partial);
  fd_ = fd;
  return true;
}

bool PartialFile::CloseDescriptor() {
  const int fd = ReleaseDescriptor();
  if (close(fd) == 0) return true;
  errno = EIO;
  return false;
}

bool PartialFile::PutInPlace() {
  const int old = HoldForRelease(path_);
  if (rename(partial_path_.c_str(), path_.c_str()) != 0) {
    if (old >= 0) CloseKeepingErrno(old);
    Discard();
    return false;
  }
  ReleaseLater(old);
  partial_path_.clear();
  return true;
}

int PartialFile::ReleaseDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void PartialFile::Discard() {
  const int error = errno;
  if (!partial_path_.empty()) unlink(partial_path_.c_str());
  partial_path_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  errno = error;
}

WriteResult WriteOwnFile(const std::string& path, const std::function<bool(int fd)>& write) {
  PartialFile file;
  if (!file.Create(path)) return WriteResult::kNotCreated;
  // Closed before the rename: a write that fails only on closing must not
  // leave the name half a file.
  if (!write(file.fd()) || !file.CloseDescriptor()) return WriteResult::kNotWritten;
  return file.PutInPlace() ? WriteResult::kWritten : WriteResult::kNotCreated;
}

WriteResult WriteOwnFile(const std::string& path, std::string_view bytes) {
  return WriteOwnFile(path, [bytes](int fd) { return WriteAllBytes(fd, bytes.data(), bytes.size()); });
}

WriteResult AppendToOwnFile(const std::string& path, const std::function<bool(int fd)>& write) {
  return WriteOwnFile(path, [&](int fd) { return CopyRegularFile(path, fd) && write(fd); });
}

bool IsPartialName(std::string_view name, std::string_view base) {
  const size_t size = 1 + base.size() + kPartialMark.size() + kRandomLength;
  if (name.size() != size || name[0] != '.') return false;
  name.remove_prefix(1);
  if (!name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (!name.starts_with(kPartialMark)) return false;
  name.remove_prefix(kPartialMark.size());
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

void RemoveLeftoverPartials(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<std::string_view>> bases_by_directory;
  for (const std::string& path : paths) {
    const PathParts parts = SplitPath(path);
    bases_by_directory[DirectoryOf(parts)].push_back(parts.base);
  }
  for (const auto& [directory, bases] : bases_by_directory) {
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (std::none_of(bases.begin(), bases.end(), [&](std::string_view base) { return IsPartialName(name, base); })) {
        continue;
      }
      std::error_code status_ec;
      if (it->symlink_status(status_ec).type() == fs::file_type::regular) unlink(it->path().c_str());
    }
  }
}

}  // namespace tables
