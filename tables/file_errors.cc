/*
 * Builds the text for a failed file creation: a reason chosen from the error number, and then,
 * when a regular file exists at that path, the access this process has to it.
 */
#include "tables/file_errors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tables {

std::string CreateFailureReason(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return "Path name not found";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Permission denied";
    case EFBIG:
    case EOVERFLOW:
      return "LargeFile failure";
    default:
      return std::strerror(error_number);
  }
}

namespace {

std::string Attributes(const std::string& path) {
  struct stat st;
  // When stat fails, for instance because nothing exists at the path, the attribute line is left
  // out.
  if (stat(path.c_str(), &st) != 0) return "";
  // A directory or other non-regular file is reported as "n/a".
  if (!S_ISREG(st.st_mode)) return "n/a";
  const bool readable = access(path.c_str(), R_OK) == 0;
  const bool writable = access(path.c_str(), W_OK) == 0;
  if (readable && writable) return "read/write";
  if (writable) return "write-only";
  if (readable) return "read-only";
  return "n/a";
}

}  // namespace

std::string CreateErrorText(const std::string& path, const std::string& requested, int error_number) {
  std::string text =
      "Create error for '" + path + "';(requested '" + requested + "');" + CreateFailureReason(error_number);
  const std::string attributes = Attributes(path);
  if (!attributes.empty()) text += ";File available, attrib = " + attributes;
  return text;
}

}  // namespace tables
