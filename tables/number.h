// Arithmetic and text of numbers. Every number carries its count of
// decimals: sums keep the larger count, products add them, quotients always
// carry 2, and the integer kind stays integer through +, - and *.
// Rounding goes half away from zero: a scaled fraction above
// 0.4999999999999999 counts as a half.
#ifndef TABLES_NUMBER_H_
#define TABLES_NUMBER_H_

#include <string>
#include <string_view>

#include "tables/value.h"

namespace tables {

inline constexpr double kHalfThreshold = 0.4999999999999999;
inline constexpr int kDefaultStrWidth = 10;
inline constexpr int kQuotientDecimals = 2;

// x taken to `decimals` places, halves away from zero, on x * 10^decimals as
// computed in double precision.
double RoundHalfAway(double x, int decimals);

// The digits of x rounded to `decimals` places, with a leading '-' when the
// rounded value is below zero; no padding.
std::string FormatFixed(double x, int decimals);

// The number in its width (10 when unset) with its decimals, right-aligned,
// never cut: a wider text comes out whole.
std::string Str(const Number& n);

Number Add(const Number& a, const Number& b);
Number Subtract(const Number& a, const Number& b);
Number Multiply(const Number& a, const Number& b);
Number Divide(const Number& a, const Number& b);  // REQUIRES: b.value != 0
Number Negate(const Number& a);

// The number that a numeric text spells: leading blanks and tabs skipped,
// an optional sign, digits, a point and digits, an exponent of at most nine
// digits; reading stops at the first byte that does not fit. No digit
// gives 0. Values beyond the double range saturate to +/-infinity.
double ParseNumberPrefix(std::string_view text);

}  // namespace tables

#endif  // TABLES_NUMBER_H_
