/*
 * Builds each block once as a function-local static, so every call returns a reference to the same
 * object. The two key blocks are the 100-long prefix of field jn; the others are lambdas that read
 * count or vreccount by name through the runtime.
 */
#include "tarnvel/blocks.h"

#include "tables/operators.h"
#include "tables/runtime.h"
#include "tarnvel/routine.h"

namespace tarnvel {
namespace {

using tables::Block;
using tables::Number;
using tables::Runtime;
using tables::Value;

// The key of both indexes on names: substr(jn, 1, 100).
const tables::FieldPrefix kFirstHundredOfJn{"jn", 100};

// name := name + 1, giving the new value.
tables::Value Increment(Runtime& rt, const char* name) {
  // Adds through tables::Plus, so the runtime's own addition applies; the new value is both stored
  // and returned as the block's result.
  Value next = tables::Plus(rt, rt.Get(name), Value(Number::Integer(1)));
  rt.Set(name, next);
  return next;
}

}  // namespace

const Block& AnalyzeKeyBlock() {
  static const Block block{kModule, "cb_1_42_21", 42, kFirstHundredOfJn};
  return block;
}

const Block& DownloadKeyBlock() {
  static const Block block{kModule, "cb_1_45_21", 45, kFirstHundredOfJn};
  return block;
}

// A frame without a body: the line-49 condition runs as the runtime's trimmed count and reports
// under this name.
const tables::Frame& CountConditionFrame() {
  static constexpr tables::Frame frame{kModule, "cb_2_49_21", 49};
  return frame;
}

const Block& HasCountBlock() {
  static const Block block{kModule, "cb_1_102_21", 102, [](Runtime& rt) {
                             return Value(tables::Greater(rt, rt.Get("count"), Value(Number::Integer(0))));
                           }};
  return block;
}

const Block& NegatedCountBlock() {
  static const Block block{kModule, "cb_1_104_21", 104,
                           [](Runtime& rt) { return tables::Negated(rt, rt.Get("count")); }};
  return block;
}

const Block& RankCountStepBlock() {
  static const Block block{kModule, "cb_1_105_21", 105, [](Runtime& rt) { return Increment(rt, "vreccount"); }};
  return block;
}

}  // namespace tarnvel
