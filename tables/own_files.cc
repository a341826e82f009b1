#include "tables/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "tables/file_release.h"

namespace tables {
namespace {

// "." + base + ".tarnvel-partial-" + six letters or digits: hidden, and
// named after the program and what it holds, so that no file of a user's
// is taken for one.
constexpr std::string_view kReplacementMark = ".tarnvel-partial-";
constexpr char kRandomPattern[] = "XXXXXX";
constexpr size_t kRandomLength = sizeof kRandomPattern - 1;
// A name that keeps turning back into a link is given up after this many
// tries: someone else is racing us for it.
constexpr int kLinkReplacements = 3;

struct PathParts {
  std::string dir;   // with its trailing slash, or empty
  std::string base;
};

PathParts Split(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

// A large file of one's own to be emptied is replaced instead by an empty
// one with its permissions, made beside it: emptying it would free all its
// pages here and now, while the old file, its name gone, is closed by the
// releasing thread. -1 when that is not to be done or cannot be; the file
// is then as it was.
int ReplaceLargeFile(const std::string& path) {
  struct stat st;
  const int old = OpenLargeOwnFileForWriting(path, &st);
  if (old < 0) return -1;
  std::string replacement;
  const int fd = CreateReplacement(path, &replacement, st.st_mode & 0777);
  if (fd < 0) {
    close(old);
    return -1;
  }
  if (rename(replacement.c_str(), path.c_str()) != 0) {
    unlink(replacement.c_str());
    close(fd);
    close(old);
    return -1;
  }
  CloseLater(old);
  return fd;
}

int OpenOwnFile(const std::string& path, int flags) {
  if (flags == (O_WRONLY | O_CREAT | O_TRUNC)) {
    const int fd = ReplaceLargeFile(path);
    if (fd >= 0) return fd;
  }
  for (int attempt = 0; attempt < kLinkReplacements; ++attempt) {
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const int status = fcntl(fd, F_GETFL);
      if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ELOOP) return -1;
    // O_NOFOLLOW refuses a link at the end of the path: it goes, and a
    // regular file is made in its place.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  }
  errno = ELOOP;
  return -1;
}

int CreateReplacement(const std::string& path, std::string* replacement_path, std::optional<mode_t> mode) {
  const PathParts parts = Split(path);
  *replacement_path = parts.dir + "." + parts.base + std::string(kReplacementMark) + kRandomPattern;
  // Made for its owner alone, then given its permissions.
  const int fd = mkostemp(replacement_path->data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (!mode) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, *mode);
  return fd;
}

bool IsReplacementName(std::string_view name, std::string_view base) {
  const size_t size = 1 + base.size() + kReplacementMark.size() + kRandomLength;
  if (name.size() != size || name[0] != '.') return false;
  name.remove_prefix(1);
  if (!name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (!name.starts_with(kReplacementMark)) return false;
  name.remove_prefix(kReplacementMark.size());
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

void RemoveStaleReplacements(const std::string& path) {
  const PathParts parts = Split(path);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(parts.dir.empty() ? "." : parts.dir, ec)) {
    if (!IsReplacementName(entry.path().filename().string(), parts.base)) continue;
    if (entry.is_regular_file(ec) && !entry.is_symlink(ec)) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace tables
