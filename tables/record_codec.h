// The compact form of a record's bytes after its deletion flag (its body),
// as a large table holds them in memory. Fixed-width records are mostly
// padding: runs of blanks become a count and the blanks at the end are left
// out, so a body all blank has an encoding of no bytes at all.
//
// An encoding is a series of tokens:
//   0x01-0x7F   that many literal bytes follow
//   0x81-0xFF   (token - 0x80) blanks
//   0x80        no bytes at all: it only fills the rest of a place that an
//               encoding once took and a shorter one took over
// Decoding fills the body up with blanks after the last token.
//
// Example, the 12-byte body "ab" + 7 blanks + "cd" + 1 blank:
//   02 'a' 'b'  87  02 'c' 'd'
#ifndef TABLES_RECORD_CODEC_H_
#define TABLES_RECORD_CODEC_H_

#include <cstddef>

namespace tables {

// The longest run that one token holds, of literal bytes or of blanks.
inline constexpr size_t kMaxTokenRun = 0x7F;
// The high bit of a token marks a run of blanks.
inline constexpr unsigned kBlankRunToken = 0x80;
// A token of no blanks: the filler of a place's unused room.
inline constexpr char kFillerToken = static_cast<char>(kBlankRunToken);

// The most bytes an encoding of a body of `length` bytes takes: a literal
// token per kMaxTokenRun bytes and one more, while every token for blanks
// takes fewer bytes than it stands for.
constexpr size_t MaxEncodedBytes(size_t length) { return length + length / kMaxTokenRun + 2; }

// Encodes the `length` bytes at `body` into `out`, which has room for
// MaxEncodedBytes(length), and gives the number of bytes written.
size_t EncodeBody(const char* body, size_t length, char* out);

// Decodes the `encoded` bytes of an encoding at `in` into the `length` bytes
// of `body`. REQUIRES: the encoding is of a body of `length` bytes.
void DecodeBody(const char* in, size_t encoded, char* body, size_t length);

// Copies `bytes` bytes of the body from `offset` into `out`, decoding no
// further than they reach. REQUIRES: offset + bytes <= the body's length.
void DecodeBodyPart(const char* in, size_t encoded, size_t offset, size_t bytes, char* out);

}  // namespace tables

#endif  // TABLES_RECORD_CODEC_H_
