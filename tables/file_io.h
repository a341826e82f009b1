// Small helpers over file descriptors and file names: whole reads, writes
// and copies that retry interrupted calls (the one place where file reads
// and writes are retried), the parts of a path name, default extensions.
#ifndef TABLES_FILE_IO_H_
#define TABLES_FILE_IO_H_

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tables {

// Writes all `size` bytes; false on a failed or short write.
bool WriteAllBytes(int fd, const char* data, size_t size);

// Writes all `bytes` bytes at `offset`; false on a failed or short write.
bool WriteAllAt(int fd, const char* data, size_t bytes, off_t offset);

// One read of at most `bytes` bytes, from the descriptor's offset, or at
// `offset` when it is not negative, retried when interrupted: the bytes
// read, 0 at the end, or -1.
ssize_t ReadSome(int fd, char* data, size_t bytes, off_t offset = -1);

// Reads exactly `bytes` bytes at `offset`; false when they are not there.
bool ReadAllAt(int fd, char* data, size_t bytes, off_t offset);

// Reads the rest of the file from the descriptor's offset to its end and
// appends it to `bytes`; false on a failed read.
bool ReadToEnd(int fd, std::string& bytes);

// Copies the rest of `in`, from its offset, to `out`; false on a failed
// read or write.
bool CopyToEnd(int in, int out);

// Closes `fd`, leaving errno as it was: for giving up a descriptor on the
// way out of a failure whose reason errno holds.
void CloseKeepingErrno(int fd);

// A path name's directory, with its trailing slash (empty for a bare
// name), and its last part.
struct PathParts {
  std::string_view dir;
  std::string_view base;
};
PathParts SplitPath(std::string_view path);

// Whether the last part of a path name has an extension.
bool HasExtension(std::string_view name);

// The name, with `extension` (such as ".dbf") added when it has none.
std::string WithDefaultExtension(const std::string& name, std::string_view extension);

}  // namespace tables

#endif  // TABLES_FILE_IO_H_
