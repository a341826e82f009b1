/*
 * Applies the expression operators to values by checking operand kinds first, then handing numbers
 * to the arithmetic of number.h and texts to Concat or a direct comparison. A mismatch goes
 * through ArgumentError, which raises a general run-time failure carrying the operator's code on
 * the sink and yields a nil Value. Plus alone accepts mixed kinds.
 */
#include "tables/operators.h"

#include <string>

#include "tables/number.h"
#include "tables/text_functions.h"

namespace tables {
namespace {

// Argument errors of the operators; their codes are not in the message
// table, so they pass below the report threshold.
constexpr int kPlusError = 1081;
constexpr int kMinusError = 1082;
constexpr int kTimesError = 1083;
constexpr int kDivideError = 1084;
constexpr int kNegateError = 1080;
constexpr int kGreaterError = 1075;
constexpr int kLessError = 1073;
constexpr int kEqualsError = 1070;
// A zero divisor is raised through the same path as an argument error, with the same severity but
// a code of its own.
constexpr int kZeroDivisor = 1340;

bool BothNumbers(const Value& a, const Value& b) { return a.IsNumber() && b.IsNumber(); }

Value ArgumentError(FailureSink& sink, int code, const char* op) {
  sink.Raise(Failure::General(Severity::kRunTime, code, std::string("argument error ") + op));
  return Value();
}

}  // namespace

Value Plus(FailureSink& sink, const Value& a, const Value& b) {
  if (BothNumbers(a, b)) return Value(Add(a.Num(), b.Num()));
  // One text operand is enough, so text + number reaches Concat rather than the argument error;
  // nils and logicals fall through.
  if (a.IsText() || b.IsText()) return Concat(sink, a, b);
  return ArgumentError(sink, kPlusError, "+");
}

Value Minus(FailureSink& sink, const Value& a, const Value& b) {
  if (BothNumbers(a, b)) return Value(Subtract(a.Num(), b.Num()));
  return ArgumentError(sink, kMinusError, "-");
}

Value Times(FailureSink& sink, const Value& a, const Value& b) {
  if (BothNumbers(a, b)) return Value(Multiply(a.Num(), b.Num()));
  return ArgumentError(sink, kTimesError, "*");
}

Value DividedBy(FailureSink& sink, const Value& a, const Value& b) {
  if (!BothNumbers(a, b)) return ArgumentError(sink, kDivideError, "/");
  // Tested here because Divide requires a nonzero divisor; the test is on the double, so -0.0 is
  // caught too.
  if (b.Num().value == 0) return ArgumentError(sink, kZeroDivisor, "zero divisor");
  return Value(Divide(a.Num(), b.Num()));
}

Value Negated(FailureSink& sink, const Value& a) {
  if (a.IsNumber()) return Value(Negate(a.Num()));
  return ArgumentError(sink, kNegateError, "-");
}

bool Greater(FailureSink& sink, const Value& a, const Value& b) {
  // Only values are compared, not decimal counts, so 1.5 and 1.50 are neither greater nor less.
  if (BothNumbers(a, b)) return a.Num().value > b.Num().value;
  if (a.IsText() && b.IsText()) return a.Text() > b.Text();
  // The nil from ArgumentError is dropped; the caller sees only false, as for an untrue
  // comparison.
  ArgumentError(sink, kGreaterError, ">");
  return false;
}

bool Less(FailureSink& sink, const Value& a, const Value& b) {
  if (BothNumbers(a, b)) return a.Num().value < b.Num().value;
  if (a.IsText() && b.IsText()) return a.Text() < b.Text();
  ArgumentError(sink, kLessError, "<");
  return false;
}

bool ExactEquals(FailureSink& sink, const Value& a, const Value& b) {
  if (BothNumbers(a, b)) return a.Num().value == b.Num().value;
  if (a.IsText() && b.IsText()) return a.Text() == b.Text();
  // Logicals compare only for equality; Greater and Less send them to the argument error.
  if (a.IsLogical() && b.IsLogical()) return a.Logical() == b.Logical();
  ArgumentError(sink, kEqualsError, "==");
  return false;
}

}  // namespace tables
