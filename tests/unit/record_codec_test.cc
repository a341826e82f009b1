#include "tables/record_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tables {
namespace {

std::string Encoded(const std::string& body) {
  std::string out(MaxEncodedBytes(body.size()), '?');
  out.resize(EncodeBody(body.data(), body.size(), out.data()));
  return out;
}

std::string Decoded(const std::string& encoding, size_t length) {
  std::string body(length, '?');
  DecodeBody(encoding.data(), encoding.size(), body.data(), length);
  return body;
}

TEST(RecordCodecTest, EncodesTokensByteForByte) {
  struct Case {
    std::string body;
    std::string encoding;
  };
  const std::string literal_127(127, 'x');
  const std::vector<Case> cases = {
      {"", ""},
      {std::string(300, ' '), ""},  // all blank: no bytes
      {"ab       cd ",
       std::string("\x02"
                   "ab"
                   "\x87"
                   "\x02"
                   "cd")},
      // Runs of one or two blanks stay literal; three make a token.
      {"a  b", "\x04""a  b"},
      {"a   b", std::string("\x01""a""\x83""\x01""b")},
      // A literal longer than a token holds, and a run of blanks too.
      {literal_127 + "yz", "\x7F" + literal_127 + "\x02""yz"},
      {"a" + std::string(200, ' ') + "b", std::string("\x01""a""\xFF""\xC9""\x01""b")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encoded(c.body), c.encoding) << '"' << c.body << '"';
    EXPECT_EQ(Decoded(c.encoding, c.body.size()), c.body) << '"' << c.body << '"';
  }
}

// Random bodies, mostly blank or without blanks, of lengths around the
// token limits: each encodes within its bound, decodes to itself, and every
// part of it decodes alone to the same bytes, also with filler tokens
// behind the encoding (a place longer than the encoding it holds).
TEST(RecordCodecTest, RoundTripsAndDecodesEveryPart) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const size_t length = std::vector<size_t>{0, 1, 7, 8, 9, 126, 127, 128, 254, 513}[rng() % 10];
    const unsigned blank_share = std::vector<unsigned>{0, 5, 9, 10}[rng() % 4];
    std::string body(length, ' ');
    for (char& c : body) {
      if (rng() % 10 >= blank_share) c = static_cast<char>(rng() % 256);
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", length " << length);
    const std::string encoding = Encoded(body);
    ASSERT_LE(encoding.size(), MaxEncodedBytes(length));
    ASSERT_EQ(Decoded(encoding, length), body);
    const std::string padded = encoding + std::string(rng() % 3, kFillerToken);
    ASSERT_EQ(Decoded(padded, length), body);
    for (size_t offset = 0; offset <= length; offset += 1 + rng() % 9) {
      const size_t bytes = rng() % (length - offset + 1);
      std::string part(bytes, '?');
      DecodeBodyPart(padded.data(), padded.size(), offset, bytes, part.data());
      ASSERT_EQ(part, body.substr(offset, bytes)) << "offset " << offset;
    }
  }
}

}  // namespace
}  // namespace tables
