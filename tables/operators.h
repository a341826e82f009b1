// The operators of the routine's expressions on values: arithmetic with the
// number rules, exact comparisons, and text concatenation. Operands of the
// wrong kind are a run-time error (whose level lets it pass without a
// report) and give nil, or false for a comparison.
#ifndef TABLES_OPERATORS_H_
#define TABLES_OPERATORS_H_

#include "tables/failure.h"
#include "tables/value.h"

namespace tables {

Value Plus(FailureSink& sink, const Value& a, const Value& b);  // numbers, or texts joined
Value Minus(FailureSink& sink, const Value& a, const Value& b);
Value Times(FailureSink& sink, const Value& a, const Value& b);
Value DividedBy(FailureSink& sink, const Value& a, const Value& b);
Value Negated(FailureSink& sink, const Value& a);

bool Greater(FailureSink& sink, const Value& a, const Value& b);
bool Less(FailureSink& sink, const Value& a, const Value& b);
// Exact equality: texts of equal length and bytes, numbers of equal value.
bool ExactEquals(FailureSink& sink, const Value& a, const Value& b);

}  // namespace tables

#endif  // TABLES_OPERATORS_H_
