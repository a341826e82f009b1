// Ordering the keys of an index in bulk. Both orders give positions in the
// input: the caller keeps the keys where they are.
#ifndef TABLES_KEY_ORDER_H_
#define TABLES_KEY_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tables {

// The positions of `strings` (each `length` bytes) ordered by their bytes,
// compared as unsigned values; equal strings come in no particular order.
// Strings that share long beginnings, as journal names do, are compared
// eight bytes at a time from where they first differ, not from their start.
std::vector<uint32_t> OrderOfStrings(std::span<const char* const> strings, size_t length);

// The positions of `numbers` ordered by value, equal values in ascending
// position; 0 and -0 are equal. REQUIRES: no NaN.
std::vector<uint32_t> OrderOfNumbers(std::span<const double> numbers);

}  // namespace tables

#endif  // TABLES_KEY_ORDER_H_
