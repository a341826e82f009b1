// Texts that describe why a file could not be created or opened, shared by
// the file services and the table driver.
#ifndef TABLES_FILE_ERRORS_H_
#define TABLES_FILE_ERRORS_H_

#include <string>

namespace tables {

// The operating system's reason for a failed creation, in the runtime's
// words: "Path name not found", "Too many open files", "Permission denied",
// "LargeFile failure", or the system's own text.
std::string CreateFailureReason(int error_number);

// "Create error for '%s';(requested '%s');%s", the reason followed, when a
// file of that name exists, by ";File available, attrib = " and its access.
std::string CreateErrorText(const std::string& path, const std::string& requested, int error_number);

}  // namespace tables

#endif  // TABLES_FILE_ERRORS_H_
