// The layout of a table file: a 32-byte header, one 32-byte descriptor per
// field, the byte 0x0D, then fixed-length records, each led by its deletion
// flag. All integers are little-endian. No end-of-file byte is ever written.
#ifndef TABLES_DBF_FORMAT_H_
#define TABLES_DBF_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tables {

inline constexpr size_t kDbfHeaderSize = 32;
inline constexpr size_t kDbfDescriptorSize = 32;
inline constexpr char kDbfHeaderTerminator = 0x0D;
inline constexpr char kDbfEndOfFile = 0x1A;  // read tolerated, never written
inline constexpr char kLiveFlag = ' ';
inline constexpr char kDeletedFlag = '*';

// Header offsets.
inline constexpr size_t kDbfVersionOffset = 0;
inline constexpr size_t kDbfDateOffset = 1;  // year - 1900, month, day
inline constexpr size_t kDbfRecordCountOffset = 4;
inline constexpr size_t kDbfHeaderLengthOffset = 8;
inline constexpr size_t kDbfRecordLengthOffset = 10;
inline constexpr size_t kDbfChangeCounterOffset = 31;

// Descriptor offsets.
inline constexpr size_t kFieldNameLength = 11;  // 10 characters and a NUL
inline constexpr size_t kFieldTypeOffset = 11;
inline constexpr size_t kFieldWidthOffset = 16;
inline constexpr size_t kFieldDecimalsOffset = 17;

// Version byte: dBase III, plus a bit per kind of companion field.
inline constexpr uint8_t kVersionBase = 0x03;
inline constexpr uint8_t kVersionMemoBit = 0x80;
inline constexpr uint8_t kVersionVariableBit = 0x10;
inline constexpr uint8_t kVersionBinaryBit = 0x20;

inline constexpr int kMaxCharacterWidth = 65535;
inline constexpr int kMaxNumericWidth = 20;
inline constexpr int kMaxNumericDecimals = 18;
inline constexpr int kMaxRecordLength = 65535;

// One field as a header stores it: name (as stored, up to 10 bytes), type
// letter (upper case for the tables we write), width and decimals (a
// character field's width may exceed 255; its decimals are 0).
struct FieldSpec {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// A field of an open table: its spec and its offset in the record (the
// deletion flag is byte 0, so the first field starts at 1).
struct Field : FieldSpec {
  size_t offset = 0;
};

}  // namespace tables

#endif  // TABLES_DBF_FORMAT_H_
