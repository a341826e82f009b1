// Carrying the counts over: for each record of "downld" in "jn1" order, the
// first 100 characters of its journal name are sought in "analyze" through
// "jn2", and a match receives the count.
#include "tables/text_functions.h"
#include "tarnvel/routine.h"

namespace tarnvel {

void TransferCounts(tables::Runtime& rt) {
  using tables::Number;
  using tables::Value;
  rt.SetLine(60);
  rt.DbGoTop();
  while (true) {
    rt.SetLine(61);
    if (rt.Eof()) break;
    rt.SetLine(62);
    const Value length(Number::Integer(100));
    rt.Set("vjn", tables::Substr(rt, rt.Get("jn"), Value(Number::Integer(1)), &length));
    rt.SetLine(63);
    rt.Set("vcount", rt.FieldGet("count"));
    rt.SetLine(64);
    rt.DbSelectArea("2");
    rt.SetLine(65);
    rt.DbSeek(rt.Get("vjn"));
    rt.SetLine(66);
    if (rt.Found()) {
      rt.SetLine(67);
      rt.FieldPut("count", rt.Get("vcount"));
    }
    rt.SetLine(69);
    rt.DbSelectArea("1");
    rt.SetLine(70);
    rt.DbSkip();
  }
}

}  // namespace tarnvel
