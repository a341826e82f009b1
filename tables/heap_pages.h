// The C library's allocator set up for how this program uses memory. A run
// touches its memory once and in bulk: records, keys and names are laid into
// blocks of a megabyte and more. With small pages the first touch of each
// 4 KiB costs a fault, and on a virtual machine the faults take longer than the
// work done on the pages. With large pages (2 MiB) a run takes some twenty
// times fewer. The system gives them to memory marked for them where
// transparent huge pages are set to "madvise"; with "always" it gives them
// anyway, with "never" not at all, and the marking changes nothing.
#ifndef TABLES_HEAP_PAGES_H_
#define TABLES_HEAP_PAGES_H_

namespace tables {

// Grows the heap at once by a reserve marked for large pages, has blocks of
// up to 32 MiB and the memory of every thread taken from it, and keeps
// what is freed at its top. To be called at the start, before any thread
// is made. Where the heap is not the C library's own (under a memory
// checker or a sanitizer), only the settings are made.
void UseLargeHeapPages();

}  // namespace tables

#endif  // TABLES_HEAP_PAGES_H_
