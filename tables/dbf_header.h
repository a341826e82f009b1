// The header of a table file as bytes: built for a new table, read back
// into its fields, and stamped with the record count and today's date
// whenever the table is written out. Which version bytes are accepted, and
// which field types a foreign table may use, are decided here too.
#ifndef TABLES_DBF_HEADER_H_
#define TABLES_DBF_HEADER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf_format.h"

namespace tables {

enum class VersionKind {
  kNative,      // our own tables and their kin: opened with every field
  kForeign,     // opened silently; only the field types we know are used
  kForeignMemo, // as kForeign, after a warning about the memo file
  kRefused,
};

VersionKind ClassifyVersion(uint8_t version);

// Field types used in a table of a foreign version.
bool IsForeignTypeUsed(char type);

// The version byte of a new table with these fields.
uint8_t VersionFor(const std::vector<FieldSpec>& fields);

// Header, descriptors and terminator of a new table without records.
// REQUIRES: the fields passed the creation checks.
std::string EncodeHeader(uint8_t version, const std::vector<FieldSpec>& fields, size_t record_length);

// Writes the record count and today's local date into a header.
void StampHeader(std::string& header, uint32_t record_count);

// What a header read from a file says.
struct HeaderLayout {
  uint8_t version = 0;
  uint32_t record_count = 0;
  size_t header_length = 0;
  size_t record_length = 0;
  std::vector<Field> fields;  // every descriptor, with its offset
};

// Reads the descriptors of `header` (the whole header, header_length
// bytes, of which the first 32 are the fixed part): (header_length - 32) /
// 32 slots, whole part, up to the first slot that starts with 0x0D; a
// header without that byte is all descriptors. Returns "" or, for a header
// that cannot be a table's, the reason in a few words.
std::string DecodeHeader(std::string_view header, HeaderLayout* layout);

}  // namespace tables

#endif  // TABLES_DBF_HEADER_H_
