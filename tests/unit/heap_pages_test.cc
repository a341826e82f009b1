#include "tables/heap_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tables {
namespace {

// The flags /proc/self/smaps gives the mapping that holds `address`.
std::string MappingFlags(const void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return "";
}

TEST(HeapPagesTest, BlocksOfAMegabyteLieInMemoryMarkedForLargePages) {
#ifdef TARNVEL_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' allocator keeps memory of its own";
#endif
  UseLargeHeapPages();
  // The heap below the reserve's first large-page boundary is not marked:
  // of eight blocks, two at most may lie there.
  std::vector<std::unique_ptr<char[]>> blocks;
  int marked = 0;
  for (int i = 0; i < 8; ++i) {
    blocks.push_back(std::make_unique<char[]>(1 << 20));
    if (MappingFlags(blocks.back().get()).find(" hg ") != std::string::npos) ++marked;
  }
  EXPECT_GE(marked, 6);
}

}  // namespace
}  // namespace tables
