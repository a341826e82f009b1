// Ranking the journals that occur: with a filter on `count` above 0,
// "analyze" is ordered by descending `count` (index "cntind"), the visible
// journals are counted (N), and the journal of rank k gets
// `perc` = (N - k) * 100 / N.
#include "tables/operators.h"
#include "tarnvel/blocks.h"
#include "tarnvel/routine.h"

namespace tarnvel {

void RankJournals(tables::Runtime& rt) {
  using tables::Number;
  using tables::Value;
  rt.SetLine(102);
  rt.SetFilter(HasCountBlock(), kHasCountText);
  rt.SetLine(103);
  rt.DbGoTop();
  rt.SetLine(104);
  rt.DbCreateIndex("cntind", kNegatedCountText, NegatedCountBlock());
  rt.SetLine(105);
  rt.Set("vreccount", Value(Number::Integer(0)));
  rt.DbEval(RankCountStepBlock(), nullptr);
  rt.SetLine(106);
  rt.DbGoTop();
  rt.SetLine(107);
  rt.Set("counter", Value(Number::Integer(1)));
  while (true) {
    rt.SetLine(108);
    if (rt.Eof()) break;
    rt.SetLine(109);
    const Value n = rt.Get("vreccount");
    const Value share = tables::Times(rt, tables::Minus(rt, n, rt.Get("counter")), Value(Number::Integer(100)));
    rt.Set("vperc", tables::DividedBy(rt, share, rt.Get("vreccount")));
    rt.SetLine(110);
    rt.FieldPut("perc", rt.Get("vperc"));
    rt.SetLine(111);
    rt.DbSkip();
    rt.SetLine(112);
    rt.Set("counter", tables::Plus(rt, rt.Get("counter"), Value(Number::Integer(1))));
  }
}

}  // namespace tarnvel
