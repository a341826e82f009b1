#include "tables/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace tables {

bool WriteAllBytes(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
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
    n = offset < 0 ? read(fd, data, bytes) : pread(fd, data, bytes, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool ReadAllAt(int fd, char* data, size_t bytes, off_t offset) {
  while (bytes > 0) {
    const ssize_t n = ReadSome(fd, data, bytes, offset);
    if (n <= 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool HasExtension(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string WithDefaultExtension(const std::string& name, std::string_view extension) {
  return HasExtension(name) ? name : name + std::string(extension);
}

}  // namespace tables
