#include "tables/memory_pages.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace tables {

void StartWithLargePages(char** argv) {
  // A program started with raised rights may have its allocator settings
  // dropped from the environment: it would start itself again and again.
  if (getauxval(AT_SECURE) != 0) return;
  const char* current = std::getenv("GLIBC_TUNABLES");
  if (current != nullptr && std::strstr(current, "glibc.malloc.hugetlb") != nullptr) return;
  // Copied: setting the variable may take the old text away.
  const std::optional<std::string> before = current == nullptr ? std::nullopt : std::optional<std::string>(current);
  const std::string value =
      before.value_or("").empty() ? kLargePageSettings : *before + ":" + kLargePageSettings;
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not started again: the environment is left as it was.
  if (before) {
    setenv("GLIBC_TUNABLES", before->c_str(), 1);
  } else {
    unsetenv("GLIBC_TUNABLES");
  }
}

}  // namespace tables
