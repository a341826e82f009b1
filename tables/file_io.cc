/*
 * Wraps POSIX read, write, pread and pwrite in loops that retry on EINTR, and for the whole-buffer
 * functions keep going after short transfers; small path helpers follow.
 */
#include "tables/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tables {

bool WriteAllBytes(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would never make progress, so it fails as an error does.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAllAt(int fd, const char* data, size_t bytes, off_t offset) {
  while (bytes > 0) {
    const ssize_t n = pwrite(fd, data, bytes, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

ssize_t ReadSome(int fd, char* data, size_t bytes, off_t offset) {
  ssize_t n;
  do {
    // A negative offset reads at the descriptor's own offset and moves it, and any other offset
    // reads by position and leaves it alone.
    n = offset < 0 ? read(fd, data, bytes) : pread(fd, data, bytes, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool ReadAllAt(int fd, char* data, size_t bytes, off_t offset) {
  while (bytes > 0) {
    const ssize_t n = ReadSome(fd, data, bytes, offset);
    // End of file before all bytes arrive counts as failure; the bytes already read stay in data.
    if (n <= 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool ReadToEnd(int fd, std::string& bytes) {
  constexpr size_t kReadBytes = size_t{1} << 16;
  for (;;) {
    const size_t at = bytes.size();
    // Grows by 64 KiB, reads into the new room, then trims to what arrived; true only at end of
    // file, and on an error the bytes read so far stay.
    bytes.resize(at + kReadBytes);
    const ssize_t n = ReadSome(fd, bytes.data() + at, kReadBytes);
    bytes.resize(at + static_cast<size_t>(n > 0 ? n : 0));
    if (n <= 0) return n == 0;
  }
}

bool CopyToEnd(int in, int out) {
  // What is copied runs to megabytes (a finished page): large blocks copy it
  // in a few calls.
  constexpr size_t kCopyBytes = size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
  for (;;) {
    const ssize_t n = ReadSome(in, buffer.get(), kCopyBytes);
    if (n <= 0) return n == 0;
    if (!WriteAllBytes(out, buffer.get(), static_cast<size_t>(n))) return false;
  }
}

void CloseKeepingErrno(int fd) {
  // close may set errno, so it is put back to keep the caller's failure reason.
  const int error = errno;
  close(fd);
  errno = error;
}

PathParts SplitPath(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  // The directory keeps its trailing slash: "a/b.c" gives "a/" and "b.c"; with no slash the
  // directory is empty.
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Only the base name is searched, so "x.d/file" has no extension, while ".profile" counts as
// having one.
bool HasExtension(std::string_view name) { return SplitPath(name).base.find('.') != std::string_view::npos; }

std::string WithDefaultExtension(const std::string& name, std::string_view extension) {
  return HasExtension(name) ? name : name + std::string(extension);
}

}  // namespace tables
