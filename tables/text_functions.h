// Text functions and operators on values. Every text is a byte string and
// every count is in bytes; only the byte 0x20 is a blank.
#ifndef TABLES_TEXT_FUNCTIONS_H_
#define TABLES_TEXT_FUNCTIONS_H_

#include <string>
#include <string_view>

#include "tables/failure.h"
#include "tables/value.h"

namespace tables {

std::string UpperAscii(std::string_view text);
// Inline: every name that the routine reads is matched against fields and
// variables this way.
inline bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}
std::string_view TrimRight(std::string_view text);  // trailing blanks dropped

// Trailing (Trim) or leading (LTrim) blanks dropped; a number is first
// written by Str; every other kind gives "".
Value Trim(const Value& value);
Value LTrim(const Value& value);
// The same, reusing a text's bytes: fields are read as fresh values, and
// trimming them in place saves a copy of every padded name.
Value Trim(Value&& value);

// The text from `start` (counting from 1), at most `length` bytes (the rest
// without a length), never padded; a negative length or a start past the end
// gives "". A text that is not text, or a start that is not a number, is
// run-time error 312, after which the result is "".
Value Substr(FailureSink& sink, const Value& text, const Value& start, const Value* length = nullptr);
// The same, cutting a text in place: a key taken from a field read afresh
// for every record needs no copy.
Value Substr(FailureSink& sink, Value&& text, const Value& start, const Value* length = nullptr);

// The position of the first occurrence of `search` in `text`, from 1; 0 when
// absent.
Number At(std::string_view search, std::string_view text);

// A number as text in its width with its decimals; any other kind is a
// run-time error below the report threshold, and gives "".
Value StrOf(FailureSink& sink, const Value& value);

// Text concatenation; with any other kind it is run-time error 201, after
// which the left text is returned.
Value Concat(FailureSink& sink, const Value& left, const Value& right);

// Exact equality of two texts: same length, same bytes.
inline bool ExactlyEqual(std::string_view a, std::string_view b) { return a == b; }

}  // namespace tables

#endif  // TABLES_TEXT_FUNCTIONS_H_
