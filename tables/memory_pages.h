// The C library's allocator hands out memory a small page at a time unless
// told otherwise at start, and here each first touch of a page costs far
// more than the work done on it. Its settings for large pages (and for
// growing the heap in steps of a few megabytes) can only be given in the
// environment the program starts with.
#ifndef TABLES_MEMORY_PAGES_H_
#define TABLES_MEMORY_PAGES_H_

namespace tables {

// The settings added to GLIBC_TUNABLES.
inline constexpr char kLargePageSettings[] =
    "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=4194304:glibc.malloc.mmap_threshold=33554432";

// Unless the environment already says how the allocator uses large pages
// (as this program's own start, or as its user chose), starts this program
// again with the settings, `argv` unchanged. Returns only when that cannot
// be done; the run then goes on as it is.
void StartWithLargePages(char** argv);

}  // namespace tables

#endif  // TABLES_MEMORY_PAGES_H_
