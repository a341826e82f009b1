#include "tables/memory_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tables {

void StartWithLargePages(char** argv) {
  const char* current = std::getenv("GLIBC_TUNABLES");
  if (current != nullptr && std::strstr(current, "glibc.malloc.hugetlb") != nullptr) return;
  const std::string value =
      current == nullptr || *current == '\0' ? kLargePageSettings : std::string(current) + ":" + kLargePageSettings;
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not started again: the environment is left as it was.
  if (current == nullptr) {
    unsetenv("GLIBC_TUNABLES");
  } else {
    setenv("GLIBC_TUNABLES", std::string(value, 0, value.size() - std::strlen(kLargePageSettings) - 1).c_str(), 1);
  }
}

}  // namespace tables
