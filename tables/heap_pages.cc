#include "tables/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tables {
namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
// Blocks below this come from the heap and not from mappings of their own,
// which would have small pages. The highest value the library takes.
constexpr size_t kMapThreshold = size_t{32} << 20;
// Enough for a run over a million-line export. What is not touched costs
// address space only; the heap grows past it with small pages.
constexpr size_t kReserve = size_t{128} << 20;
// How much more than asked the heap grows by, as the library has it by
// default; larger steps were measured to gain nothing.
constexpr size_t kDefaultGrowthStep = size_t{128} << 10;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

void UseLargeHeapPages() {
  // Threads take their memory from the heap too, not from arenas of their
  // own; the reading threads of the import take a few blocks a megabyte
  // each, so they hardly wait for one another on it.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  // Memory given back at the heap's top and taken again would come back
  // unmarked.
  mallopt(M_TRIM_THRESHOLD, kReserve + kMapThreshold);

  // One block the heap must grow for, while the growth step is the rest of
  // the reserve: the heap then grows by the whole reserve at once.
  mallopt(M_TOP_PAD, kReserve - kMapThreshold);
  const uintptr_t before = Address(sbrk(0));
  const size_t bytes = kMapThreshold - kLargePage;
  void* const block = std::malloc(bytes);
  mallopt(M_TOP_PAD, kDefaultGrowthStep);
  if (block == nullptr) return;
  const uintptr_t after = Address(sbrk(0));
  // Marked only when the block lies on the heap just grown; an allocator
  // put in the library's place keeps memory of its own.
  const uintptr_t end = Address(block) + bytes;
  if (end > before && end <= after) {
    const uintptr_t from = (Address(block) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = after & ~(kLargePage - 1);
    if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  std::free(block);
}

}  // namespace tables
