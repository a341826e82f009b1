/*
 * Text operations on values: ASCII upper-casing, trimming blanks, taking a substring, searching,
 * writing a number as text, and joining texts. A value of the wrong kind is reported to the given
 * FailureSink, and the call then returns a fallback text instead of stopping. The overloads that
 * take an rvalue Trim or cut the string they were handed and move it out. For any other kind they
 * pass the value on to the copying versions, which report the error.
 */
#include "tables/text_functions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tables/number.h"

namespace tables {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only a to z change, and every other byte, including those from 0x80 up, is kept.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view TrimRight(std::string_view text) {
  // Since all eight bytes of the blank word are the same, byte order does not matter. A text of
  // "AB" followed by 18 blanks drops two words of 8, and then the byte loop drops the last 2
  // blanks.
  constexpr uint64_t kEightBlanks = 0x2020202020202020ULL;
  size_t end = text.size();
  while (end >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + end - 8, 8);
    if (word != kEightBlanks) break;
    end -= 8;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  // The result points into the caller's bytes, so callers turn it into a Value before those bytes
  // go away.
  return text.substr(0, end);
}

namespace {

std::string_view TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

}  // namespace

Value Trim(const Value& value) {
  if (value.IsText()) return Value(TrimRight(value.Text()));
  if (value.IsNumber()) return Value(TrimRight(Str(value.Num())));
  return Value("");
}

Value Trim(Value&& value) {
  if (!value.IsText()) return Trim(static_cast<const Value&>(value));
  std::string& text = std::get<std::string>(value.v);
  // The string is cut down in place to the trimmed length, and no second string is made.
  text.resize(TrimRight(text).size());
  return std::move(value);
}

Value LTrim(const Value& value) {
  if (value.IsText()) return Value(TrimLeft(value.Text()));
  if (value.IsNumber()) return Value(TrimLeft(Str(value.Num())));
  return Value("");
}

Value Substr(FailureSink& sink, const Value& text, const Value& start, const Value* length) {
  if (!text.IsText() || !start.IsNumber()) {
    char detail[80];
    std::snprintf(detail, sizeof detail, "SUBSTR: argument types should be 'C, N', not '%c, %c' ",
                  text.KindLetter(), start.KindLetter());
    sink.Raise(Failure::General(Severity::kRunTime, 312, detail));
    return Value("");
  }
  const std::string& s = text.Text();
  // A start before the first byte counts as the first byte.
  const double from = start.Num().value < 1 ? 1 : start.Num().value;
  if (from > static_cast<double>(s.size())) return Value("");
  const size_t offset = static_cast<size_t>(from) - 1;
  if (length == nullptr) return Value(s.substr(offset));
  if (!length->IsNumber() || length->Num().value < 0) return Value("");
  const double count = length->Num().value;
  // The count is capped at the text's size before the cast, keeping it in range, and substr then
  // clips it at the end of the text.
  const size_t bytes = count >= static_cast<double>(s.size()) ? s.size() : static_cast<size_t>(count);
  return Value(s.substr(offset, bytes));
}

Value Substr(FailureSink& sink, Value&& text, const Value& start, const Value* length) {
  // Any kind that does not fit goes to the copying version, which raises error 312 or returns "".
  if (!text.IsText() || !start.IsNumber() || (length != nullptr && !length->IsNumber())) {
    return Substr(sink, static_cast<const Value&>(text), start, length);
  }
  std::string& s = std::get<std::string>(text.v);
  const double from = start.Num().value < 1 ? 1 : start.Num().value;
  if (from > static_cast<double>(s.size())) return Value("");
  // A negative length is tested before anything is erased, so the text is left untouched in that
  // case.
  if (length != nullptr && length->Num().value < 0) return Value("");
  s.erase(0, static_cast<size_t>(from) - 1);
  if (length != nullptr) {
    const double count = length->Num().value;
    if (count < static_cast<double>(s.size())) s.resize(static_cast<size_t>(count));
  }
  return std::move(text);
}

Number At(std::string_view search, std::string_view text) {
  // An empty search gives 0 and not 1. At("LO", "HELLO") gives 4.
  if (search.empty()) return Number::Integer(0);
  const size_t pos = text.find(search);
  return Number::Integer(pos == std::string_view::npos ? 0 : static_cast<double>(pos + 1));
}

Value StrOf(FailureSink& sink, const Value& value) {
  if (value.IsNumber()) return Value(Str(value.Num()));
  sink.Raise(Failure::General(Severity::kRunTime, 1099, "argument error STR"));
  return Value("");
}

Value Concat(FailureSink& sink, const Value& left, const Value& right) {
  if (left.IsText() && right.IsText()) return Value(left.Text() + right.Text());
  sink.Raise(Failure::General(Severity::kRunTime, 201, "+"));
  // When the right side is not text, the left text is returned unchanged; when the left side is
  // not text, "" is returned.
  return left.IsText() ? left : Value("");
}

}  // namespace tables
