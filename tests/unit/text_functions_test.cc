/*
 * Checks text functions and operators on values: Trim and LTrim, At and Substr, and Plus,
 * ExactEquals, DividedBy and Less. Each call that can fail is given a sink that keeps only failure
 * codes. A test can then check first that no code was raised, and then that one wrong call raised
 * exactly the code expected.
 */
#include "tables/text_functions.h"

#include <gtest/gtest.h>

#include <vector>

#include "tables/operators.h"

namespace tables {
namespace {

// Keeps only the code of each failure raised, in order, so that the expected list can be compared
// whole.
class RecordingSink : public FailureSink {
 public:
  void Raise(const Failure& failure) override { codes.push_back(failure.code); }
  std::vector<int> codes;
};

Value Int(double n) { return Value(Number::Integer(n)); }

TEST(TextFunctionsTest, TrimAndLTrim) {
  struct Case {
    Value in;
    std::string trimmed, left_trimmed;
  } cases[] = {
      {Value("  a b  "), "  a b", "a b  "},
      {Value("tab\t"), "tab\t", "tab\t"},  // only the blank is trimmed
      {Value("\t x"), "\t x", "\t x"},
      {Value("   "), "", ""},
      {Int(12), "        12", "12"},
      {Value(Number::Numeric(7, 0, 5)), "    7", "7"},
      {Value(true), "", ""},
      {Value(Date{"20261212"}), "", ""},
      {Value(), "", ""},
  };
  // Numbers are trimmed from their padded text: Int(12) stands right in ten places and Numeric(7,
  // 0, 5) in five. Logical, date and empty values give an empty text.
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in).Text(), c.trimmed);
    EXPECT_EQ(LTrim(c.in).Text(), c.left_trimmed);
  }
}

TEST(TextFunctionsTest, SubstrAndAt) {
  RecordingSink sink;
  const std::string trans = "412.5,118";
  const Number comma = At(",", trans);
  EXPECT_EQ(comma.value, 6);
  EXPECT_TRUE(comma.integer);
  EXPECT_EQ(At(",", "no comma").value, 0);
  EXPECT_EQ(At(",", "1,2,3").value, 2);
  struct Case {
    std::string text;
    double start;
    double length;  // -100: no length given
    std::string expected;
  } cases[] = {
      {trans, 1, 5, "412.5"},  {trans, 7, -100, "118"},  {"abc", 1, 100, "abc"}, {"abc", 1, -1, ""},
      {"abc", 4, -100, ""},    {"abc", 1, 0, ""},        {"", 1, -100, ""},     {"abc", 2, 1, "b"},
      {"abc", 0, 2, "ab"},     {"abc", 2, 1.9, "b"},     {"abc", 3, 5, "c"},
  };
  // Start 0 gives the same as start 1, and a length of 1.9 the same as 1, as the cases show.
  for (const Case& c : cases) {
    const Value length = Int(c.length);
    // A length of -100 passes no length at all, so Substr runs to the end of the text.
    const Value* given = c.length == -100 ? nullptr : &length;
    // Both forms: a text kept by the caller, and one cut in place.
    const Value kept(c.text);
    EXPECT_EQ(Substr(sink, kept, Int(c.start), given).Text(), c.expected) << c.text << " " << c.start << " " << c.length;
    EXPECT_EQ(kept.Text(), c.text);
    EXPECT_EQ(Substr(sink, Value(c.text), Int(c.start), given).Text(), c.expected)
        << c.text << " " << c.start << " " << c.length;
  }
  EXPECT_TRUE(sink.codes.empty());
  // A number where a text belongs is error 312; the result is empty.
  EXPECT_EQ(Substr(sink, Int(5), Int(1)).Text(), "");
  EXPECT_EQ(sink.codes, std::vector<int>{312});
}

TEST(TextFunctionsTest, OperatorsKeepKindsAndReportWrongOperands) {
  RecordingSink sink;
  EXPECT_EQ(Plus(sink, Value("a"), Value("b")).Text(), "ab");
  EXPECT_TRUE(Plus(sink, Int(1), Int(2)).Num().integer);
  EXPECT_TRUE(ExactEquals(sink, Value("Nature"), Value("Nature")));
  EXPECT_FALSE(ExactEquals(sink, Value("Nature"), Value("Nature ")));  // lengths differ
  // 59.99/100 is 0.5999, below 0.6; 60/100 equals 0.6, so the next comparison is false.
  EXPECT_TRUE(Less(sink, DividedBy(sink, Value(Number::Numeric(59.99, 2, 6)), Int(100)),
                   Value(Number::Numeric(0.6, 1))));
  EXPECT_FALSE(Less(sink, DividedBy(sink, Value(Number::Numeric(60, 2, 6)), Int(100)),
                    Value(Number::Numeric(0.6, 1))));
  EXPECT_TRUE(sink.codes.empty());
  // Text plus number: error 201, whose level lets it pass; the text stays.
  EXPECT_EQ(Plus(sink, Value("a"), Int(1)).Text(), "a");
  EXPECT_EQ(sink.codes, std::vector<int>{201});
}

}  // namespace
}  // namespace tables
