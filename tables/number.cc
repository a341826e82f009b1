/*
 * Rounds, formats and parses numbers, and does the arithmetic of Number values. RoundHalfAway and
 * FormatFixed both round through ScaledMagnitude, so a rounded value and its printed text agree.
 * Str pads FormatFixed's text to a width. The arithmetic gives an integer when both sides are
 * integers, and otherwise a decimal count taken from the operands.
 */
#include "tables/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tables {
namespace {

// Multiplies up rather than calling pow, so small counts are exact; zero or negative counts give
// 1.
double PowerOfTen(int decimals) {
  double p = 1;
  for (int i = 0; i < decimals; ++i) p *= 10;
  return p;
}

// |x| * 10^decimals taken to a whole number, halves up.
double ScaledMagnitude(double x, int decimals) {
  const double scaled = std::fabs(x * PowerOfTen(decimals));
  const double whole = std::floor(scaled);
  return scaled - whole > kHalfThreshold ? whole + 1 : whole;
}

}  // namespace

double RoundHalfAway(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  const double magnitude = ScaledMagnitude(x, decimals) / PowerOfTen(decimals);
  return x < 0 ? -magnitude : magnitude;
}

std::string FormatFixed(double x, int decimals) {
  if (!std::isfinite(x)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%f", x);
    return buf;
  }
  const double magnitude = ScaledMagnitude(x, decimals);
  char buf[400];
  std::string digits;
  // Below this bound the whole number converts to uint64_t without loss; above it, %.0f prints the
  // double's own whole value.
  if (magnitude < 9007199254740992.0) {  // 2^53: every whole number is exact
    const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(magnitude));
    digits.assign(buf, result.ptr);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f", magnitude);
    digits = buf;
  }
  if (decimals > 0) {
    // Pads with leading zeros so at least one digit stays before the point: digits "5" with 2
    // decimals become "005", then "0.05".
    if (digits.size() < static_cast<size_t>(decimals) + 1) {
      digits.insert(0, decimals + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - decimals, 1, '.');
  }
  // The sign is added only when something nonzero is printed, so -0.001 at 2 decimals prints
  // "0.00".
  if (x < 0 && magnitude != 0) digits.insert(0, 1, '-');
  return digits;
}

std::string Str(const Number& n) {
  const int width = n.width == Number::kWidthUnset ? kDefaultStrWidth : n.width;
  std::string text = FormatFixed(n.value, n.integer ? 0 : n.decimals);
  if (text.size() < static_cast<size_t>(width)) text.insert(0, width - text.size(), ' ');
  return text;
}

Number Add(const Number& a, const Number& b) {
  if (a.integer && b.integer) return Number::Integer(a.value + b.value);
  return Number::Numeric(a.value + b.value, std::max(a.decimals, b.decimals));
}

Number Subtract(const Number& a, const Number& b) {
  if (a.integer && b.integer) return Number::Integer(a.value - b.value);
  return Number::Numeric(a.value - b.value, std::max(a.decimals, b.decimals));
}

Number Multiply(const Number& a, const Number& b) {
  if (a.integer && b.integer) return Number::Integer(a.value * b.value);
  // Decimal counts add: 1.5 with one decimal times 2.25 with two gives 3.375 with three.
  return Number::Numeric(a.value * b.value, a.decimals + b.decimals);
}

Number Divide(const Number& a, const Number& b) {
  // Every quotient has this fixed decimal count, even one of two integers.
  return Number::Numeric(a.value / b.value, kQuotientDecimals);
}

Number Negate(const Number& a) {
  Number n = a;
  n.value = -a.value;
  return n;
}

// Reads the longest leading number after blanks and tabs into a plain form for from_chars; text
// with no digit gives 0.
double ParseNumberPrefix(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string clean;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') clean += '-';
    ++i;
  }
  bool any_digit = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    clean += text[i++];
    any_digit = true;
  }
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    std::string fraction;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') fraction += text[j++];
    // A point counts only next to a digit, so "." alone reads as no number.
    if (!fraction.empty() || any_digit) {
      any_digit = any_digit || !fraction.empty();
      clean += '.';
      clean += fraction;
      i = j;
    }
  }
  if (!any_digit) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      if (text[j] == '-') exponent += '-';
      ++j;
    }
    int exponent_digits = 0;
    // At most nine exponent digits are taken; an "e" with none, as in "12e", is dropped and gives
    // 12.
    while (j < text.size() && exponent_digits < 9 && text[j] >= '0' && text[j] <= '9') {
      exponent += text[j++];
      ++exponent_digits;
    }
    if (exponent_digits > 0) clean += exponent;
  }
  if (clean.back() == '.') clean.pop_back();
  double result = 0;
  const auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), result);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on range errors: saturate or flush.
    const bool negative = clean[0] == '-';
    // Only an exponent can overflow here: a negative one gives a signed zero ("-1e-999" gives
    // -0.0), a positive one infinity ("1e999").
    const bool tiny = clean.find("e-") != std::string::npos;
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return result;
}

}  // namespace tables
