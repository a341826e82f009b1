/*
 * Builds, stamps and reads back the byte header of a table file and decides which version bytes
 * and field types are accepted. EncodeHeader lays out a new header and calls StampHeader for the
 * date and a record count of 0. The table writer calls StampHeader again each time the table is
 * written out. DecodeHeader parses a header from a file into a HeaderLayout, giving each field its
 * byte offset within the record. Encoding and decoding share one trick: a character field's width
 * above 255 keeps its high byte in the decimals byte.
 */
#include "tables/dbf_header.h"

#include <algorithm>
#include <ctime>

#include "tables/byte_order.h"

namespace tables {

VersionKind ClassifyVersion(uint8_t version) {
  // Native means both low bits are set and the bits of 0x4C are clear. For example, 0x83 passes
  // this test, while 0x8B fails it (0x8B & 0x4C is 0x08) and falls to the switch.
  if ((version & 0x03) == 0x03 && (version & 0x4C) == 0) return VersionKind::kNative;
  switch (version) {
    case 0x04:
    case 0x05:
    case 0x06:
    case 0xF5:
      return VersionKind::kForeign;
    case 0x8B:
      return VersionKind::kForeignMemo;
    default:
      return VersionKind::kRefused;
  }
}

bool IsForeignTypeUsed(char type) {
  constexpr std::string_view kUsed = "CDFNLV248";
  return kUsed.find(type) != std::string_view::npos;
}

uint8_t VersionFor(const std::vector<FieldSpec>& fields) {
  uint8_t version = kVersionBase;
  for (const FieldSpec& f : fields) {
    // The bits are OR-ed together, so many fields of one kind still set a single bit.
    if (f.type == 'M') version |= kVersionMemoBit;
    if (f.type == 'V') version |= kVersionVariableBit;
    if (f.type == '2' || f.type == '4' || f.type == '8') version |= kVersionBinaryBit;
  }
  return version;
}

std::string EncodeHeader(uint8_t version, const std::vector<FieldSpec>& fields, size_t record_length) {
  // The fixed part, one descriptor per field, and a terminator byte; with 3 fields that is 32 + 3
  // * 32 + 1 = 129 bytes.
  const size_t header_length = kDbfHeaderSize + kDbfDescriptorSize * fields.size() + 1;
  std::string header(header_length, '\0');
  header[kDbfVersionOffset] = static_cast<char>(version);
  StampHeader(header, 0);
  PutLe16(&header[kDbfHeaderLengthOffset], static_cast<uint16_t>(header_length));
  PutLe16(&header[kDbfRecordLengthOffset], static_cast<uint16_t>(record_length));
  header[kDbfChangeCounterOffset] = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldSpec& f = fields[i];
    char* d = &header[kDbfHeaderSize + i * kDbfDescriptorSize];
    // At most kFieldNameLength - 1 bytes are copied, so a zero byte from the initial fill always
    // ends the name, which is what DecodeHeader searches for.
    std::copy_n(f.name.data(), std::min(f.name.size(), kFieldNameLength - 1), d);
    d[kFieldTypeOffset] = f.type;
    d[kFieldWidthOffset] = static_cast<char>(f.width & 0xFF);
    // A width of 300 stores 44 here as its low byte and 1 in the decimals byte; DecodeHeader
    // rebuilds it as 1 * 256 + 44.
    d[kFieldDecimalsOffset] = static_cast<char>(f.type == 'C' ? (f.width >> 8) & 0xFF : f.decimals);
  }
  header[header_length - 1] = kDbfHeaderTerminator;
  return header;
}

void StampHeader(std::string& header, uint32_t record_count) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts years from 1900 and is kept to its low byte; tm_mon counts from 0.
  header[kDbfDateOffset] = static_cast<char>(local.tm_year & 0xFF);
  header[kDbfDateOffset + 1] = static_cast<char>(local.tm_mon + 1);
  header[kDbfDateOffset + 2] = static_cast<char>(local.tm_mday);
  PutLe32(&header[kDbfRecordCountOffset], record_count);
}

std::string DecodeHeader(std::string_view header, HeaderLayout* layout) {
  if (header.size() < kDbfHeaderSize) return "file is shorter than its header";
  layout->version = static_cast<uint8_t>(header[kDbfVersionOffset]);
  layout->record_count = GetLe32(&header[kDbfRecordCountOffset]);
  layout->header_length = GetLe16(&header[kDbfHeaderLengthOffset]);
  layout->record_length = GetLe16(&header[kDbfRecordLengthOffset]);
  layout->fields.clear();
  // Checked before the slot count is computed, so that header_length - kDbfHeaderSize cannot wrap
  // around.
  if (layout->header_length < kDbfHeaderSize) {
    return "header length " + std::to_string(layout->header_length) + " is below 32";
  }
  if (header.size() < layout->header_length) return "file is shorter than its header";
  // A zero record length is refused because OpenFile divides the file's record area by it.
  if (layout->record_length == 0) return "record length is 0";

  // The descriptor slots: (header length - 32) / 32 of them, whole part. A
  // slot that starts with the terminator 0x0D ends the descriptors early,
  // and what follows it is padding; without one (the byte at header length
  // - 1 may be anything, or there may be no room for it) every slot is a
  // field.
  const size_t slots = (layout->header_length - kDbfHeaderSize) / kDbfDescriptorSize;
  // Byte 0 of every record is the deletion flag, so the first field starts at byte 1.
  size_t offset = 1;  // after the deletion flag
  for (size_t i = 0; i < slots; ++i) {
    const char* d = &header[kDbfHeaderSize + i * kDbfDescriptorSize];
    if (*d == kDbfHeaderTerminator) break;
    Field field;
    const char* name_end = std::find(d, d + kFieldNameLength, '\0');
    field.name.assign(d, name_end);
    field.type = d[kFieldTypeOffset];
    const int low = static_cast<unsigned char>(d[kFieldWidthOffset]);
    const int high = static_cast<unsigned char>(d[kFieldDecimalsOffset]);
    field.width = field.type == 'C' ? high * 256 + low : low;
    field.decimals = field.type == 'C' ? 0 : high;
    field.offset = offset;
    offset += static_cast<size_t>(field.width);
    layout->fields.push_back(field);
  }
  // Some writers leave bytes after the last field of each record; they are
  // kept as they are. Fields that run past the record cannot be read.
  if (offset > layout->record_length) {
    return "record length " + std::to_string(layout->record_length) + " is shorter than the " +
           std::to_string(offset) + " bytes of its fields";
  }
  // An empty reason means the header was accepted.
  return "";
}

}  // namespace tables
