#include "tables/record_codec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tables {
namespace {

// Shorter runs of blanks stay literal: a token would save nothing.
constexpr size_t kMinBlankRun = 3;
// The word-at-a-time search for blanks takes the first byte in memory as the
// lowest of the word.
static_assert(std::endian::native == std::endian::little);

// The number of blanks from body[i] on, at most up to `length`.
size_t BlankRun(const char* body, size_t i, size_t length) {
  static constexpr char kBlanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  size_t end = i;
  // Padding comes in long runs: measure them 32, then 8 bytes at a time.
  while (end + 32 <= length && std::memcmp(body + end, kBlanks, 32) == 0) end += 32;
  while (end + 8 <= length && std::memcmp(body + end, kBlanks, 8) == 0) end += 8;
  while (end < length && body[end] == ' ') ++end;
  return end - i;
}

}  // namespace

size_t EncodeBody(const char* body, size_t length, char* out) {
  char* const out_start = out;
  char* const out_limit = out + MaxEncodedBytes(length);
  size_t i = 0;
  size_t literal_start = 0;
  auto flush_literal = [&](size_t end) {
    while (literal_start < end) {
      const size_t n = std::min(kMaxTokenRun, end - literal_start);
      *out++ = static_cast<char>(n);
      const char* from = body + literal_start;
      if (literal_start + n + 16 <= length && out + n + 16 <= out_limit) {
        // Sixteen bytes at a time while both sides have room for the
        // overshoot: what lands past the literal is written over next, or
        // lies beyond the encoding.
        for (size_t done = 0; done < n; done += 16) std::memcpy(out + done, from + done, 16);
      } else {
        std::memcpy(out, from, n);
      }
      out += n;
      literal_start += n;
    }
  };
  constexpr uint64_t kEightBlanks = 0x2020202020202020ULL;
  constexpr uint64_t kLowBits = 0x0101010101010101ULL;
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  while (i < length) {
    // Look for the next blank eight bytes at a time: a byte of `word ^
    // blanks` is zero at a blank, and the lowest flagged byte of the
    // zero-byte test below is always a true one.
    if (i + 8 <= length) {
      uint64_t word;
      std::memcpy(&word, body + i, 8);
      const uint64_t x = word ^ kEightBlanks;
      const uint64_t zero_bytes = (x - kLowBits) & ~x & kHighBits;
      if (zero_bytes == 0) {
        i += 8;
        continue;
      }
      i += static_cast<size_t>(std::countr_zero(zero_bytes)) / 8;
    } else if (body[i] != ' ') {
      ++i;
      continue;
    }
    const size_t run = BlankRun(body, i, length);
    if (i + run == length) {
      flush_literal(i);
      return static_cast<size_t>(out - out_start);
    }
    if (run >= kMinBlankRun) {
      flush_literal(i);
      for (size_t left = run; left > 0;) {
        const size_t n = std::min(kMaxTokenRun, left);
        *out++ = static_cast<char>(kBlankRunToken | n);
        left -= n;
      }
      literal_start = i + run;
    }
    i += run;
  }
  flush_literal(length);
  return static_cast<size_t>(out - out_start);
}

void DecodeBody(const char* in, size_t encoded, char* body, size_t length) {
  const unsigned char* from = reinterpret_cast<const unsigned char*>(in);
  const unsigned char* const end = from + encoded;
  char* out = body;
  while (from < end) {
    const unsigned token = *from++;
    const size_t n = token & kMaxTokenRun;
    if (token & kBlankRunToken) {
      std::memset(out, ' ', n);
    } else {
      std::memcpy(out, from, n);
      from += n;
    }
    out += n;
  }
  std::memset(out, ' ', length - static_cast<size_t>(out - body));
}

void DecodeBodyPart(const char* in, size_t encoded, size_t offset, size_t bytes, char* out) {
  // Walk the tokens, copying what falls into [offset, stop); what they leave
  // is blank.
  const unsigned char* from = reinterpret_cast<const unsigned char*>(in);
  const unsigned char* const end = from + encoded;
  const size_t stop = offset + bytes;
  size_t position = 0;
  while (from < end && position < stop) {
    const unsigned token = *from++;
    const size_t n = token & kMaxTokenRun;
    const size_t first = std::max(position, offset);
    const size_t last = std::min(position + n, stop);
    if (first < last) {
      if (token & kBlankRunToken) {
        std::memset(out + (first - offset), ' ', last - first);
      } else {
        std::memcpy(out + (first - offset), from + (first - position), last - first);
      }
    }
    if (!(token & kBlankRunToken)) from += n;
    position += n;
  }
  const size_t first = std::max(position, offset);
  if (first < stop) std::memset(out + (first - offset), ' ', stop - first);
}

}  // namespace tables
