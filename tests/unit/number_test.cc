/*
 * Checks how Str writes a number in its width and decimals, how the arithmetic helpers carry a
 * number's integer kind, width and decimals, and how ParseNumberPrefix reads the number at the
 * start of a text.
 */
#include "tables/number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tables {
namespace {

TEST(NumberTest, StrWritesWidthAndDecimalsHalvesAwayFromZero) {
  struct Case {
    Number n;
    std::string expected;
  } cases[] = {
      {Number::Numeric(0.625, 2), "      0.63"},
      {Number::Numeric(90.625, 2), "     90.63"},
      {Number::Numeric(-0.625, 2), "     -0.63"},
      {Number::Numeric(0.6, 1), "       0.6"},
      {Number::Integer(12), "        12"},
      {Number::Numeric(7, 0, 5), "    7"},
      {Number::Numeric(66.666, 2, 6), " 66.67"},
      {Number::Numeric(0, 2, 6), "  0.00"},
      {Number::Numeric(123456, 0, 5), "123456"},  // never cut
      {Number::Numeric(-0.001, 2), "      0.00"},
  };
  // Without a given width a number fills ten columns, as Integer(12) and Numeric(0.6, 1) show, and
  // -0.001 rounded to two decimals is written with no sign.
  for (const Case& c : cases) {
    EXPECT_EQ(Str(c.n), c.expected) << c.n.value;
  }
}

TEST(NumberTest, ArithmeticKeepsKinds) {
  const Number one = Number::Integer(1);
  EXPECT_TRUE(Add(Number::Integer(4), one).integer);
  EXPECT_TRUE(Subtract(Number::Integer(4), Number::Integer(9)).integer);
  EXPECT_TRUE(Multiply(Number::Integer(100), Number::Integer(3)).integer);
  // Two integers divide to a non-integer with two decimals: 290 / 32 is 9.0625, written 9.06 in
  // ten columns.
  const Number q = Divide(Number::Integer(290), Number::Integer(32));
  EXPECT_FALSE(q.integer);
  EXPECT_EQ(q.decimals, 2);
  EXPECT_EQ(Str(q), "      9.06");
  // (N - rank) * 100 / N for N = 32, rank 3.
  const Number perc = Divide(Multiply(Subtract(Number::Integer(32), Number::Integer(3)), Number::Integer(100)),
                             Number::Integer(32));
  // 29 * 100 / 32 is 90.625 exactly, so the halving rule alone decides between 90.62 and 90.63.
  EXPECT_EQ(perc.value, 90.625);
  EXPECT_EQ(RoundHalfAway(perc.value, 2), 90.63);
  const Number neg = Negate(Number::Numeric(5, 0, 5));
  EXPECT_EQ(neg.value, -5);
  EXPECT_EQ(neg.width, 5);
  EXPECT_FALSE(neg.integer);
}

TEST(NumberTest, ParseNumberPrefix) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"12", 12},         {"\"12\"", 0},    {"2.5", 2.5},     {"-2.5", -2.5},   {"1e3", 1000},
      {"12abc", 12},      {"abc", 0},       {"  \t+7", 7},    {"", 0},          {"-", 0},
      {".5", 0.5},        {"5.", 5},        {"1e", 1},        {"1e+2x", 100},   {"3E-1", 0.3},
      {"99999.4", 99999.4}, {"1e0000000002", 1},  // at most nine exponent digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumberPrefix(c.text), c.expected) << c.text;
  }
  // An exponent past the range of a double reads as HUGE_VAL rather than 0.
  EXPECT_EQ(ParseNumberPrefix("1e999"), HUGE_VAL);
}

}  // namespace
}  // namespace tables
