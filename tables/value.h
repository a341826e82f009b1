// Values of the table runtime: text (a byte string), number, logical, date,
// array and nil. A number remembers whether it is a whole number of the integer
// kind or a numeric with a width (unset when computed) and a count of
// decimals; that count decides how the number is written as text.
#ifndef TABLES_VALUE_H_
#define TABLES_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tables {

struct Number {
  static constexpr int kWidthUnset = -1;

  double value = 0;
  bool integer = true;        // a whole number of the integer kind
  int width = kWidthUnset;    // numerics only; a field value carries its field's
  int decimals = 0;           // integers always 0

  static Number Integer(double whole) { return Number{whole, true, kWidthUnset, 0}; }
  static Number Numeric(double v, int decimals, int width = kWidthUnset) {
    return Number{v, false, width, decimals};
  }
};

struct Value;

struct Array {
  std::vector<Value> items;
};

struct Nil {};

// A date as its eight digits YYYYMMDD; blank when empty.
struct Date {
  std::string digits;
};

// One value of any kind. Copies are deep; the run only holds small values.
struct Value {
  std::variant<Nil, std::string, Number, bool, Array, Date> v;

  Value() = default;
  Value(std::string text) : v(std::move(text)) {}
  Value(std::string_view text) : v(std::string(text)) {}
  Value(const char* text) : v(std::string(text)) {}
  Value(Number n) : v(n) {}
  Value(bool b) : v(b) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Date d) : v(std::move(d)) {}

  bool IsNil() const { return std::holds_alternative<Nil>(v); }
  bool IsText() const { return std::holds_alternative<std::string>(v); }
  bool IsNumber() const { return std::holds_alternative<Number>(v); }
  bool IsLogical() const { return std::holds_alternative<bool>(v); }
  bool IsArray() const { return std::holds_alternative<Array>(v); }
  bool IsDate() const { return std::holds_alternative<Date>(v); }

  // REQUIRES: the value is of that kind.
  const std::string& Text() const { return std::get<std::string>(v); }
  const Number& Num() const { return std::get<Number>(v); }
  bool Logical() const { return std::get<bool>(v); }

  const Date& DateValue() const { return std::get<Date>(v); }

  // The one-letter kind used in argument-type messages: C, N, L, A, D, U.
  char KindLetter() const;
};

}  // namespace tables

#endif  // TABLES_VALUE_H_
