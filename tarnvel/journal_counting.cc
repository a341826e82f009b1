// Counting the export's lines per journal: "downld" walked in the order of
// its index "jn1"; the first record of each run of equal trimmed names gets
// the number of records of the whole table with that name, the rest of the
// run is marked deleted, and the table is packed.
#include "tables/text_functions.h"
#include "tarnvel/blocks.h"
#include "tarnvel/routine.h"

namespace tarnvel {

using tables::Number;
using tables::Value;

void CountJournals(tables::Runtime& rt) {
  rt.SetLine(42);
  rt.DbCreateIndex("jn2", kJournalKeyText, AnalyzeKeyBlock());
  rt.SetLine(44);
  rt.DbSelectArea("1");
  rt.SetLine(45);
  rt.DbCreateIndex("jn1", kJournalKeyText, DownloadKeyBlock());
  while (true) {
    rt.SetLine(46);
    if (rt.Eof()) break;
    rt.SetLine(47);
    rt.Set("vjn", tables::Trim(rt.Get("jn")));
    rt.SetLine(48);
    rt.Set("vrecno", Value(Number::Integer(rt.RecNo())));
    rt.SetLine(49);
    rt.Set("vcount", Value(Number::Integer(0)));
    const uint32_t count = rt.CountTrimmedMatches("jn", rt.Get("vjn"), CountConditionFrame());
    rt.Set("vcount", Value(Number::Integer(count)));
    rt.SetLine(50);
    const Value vrecno = rt.Get("vrecno");
    rt.DbGoto(vrecno.IsNumber() ? static_cast<uint32_t>(vrecno.Num().value) : 0);
    rt.SetLine(51);
    rt.FieldPut("count", rt.Get("vcount"));
    rt.SetLine(52);
    rt.DbSkip();
    while (true) {
      rt.SetLine(53);
      if (!rt.TrimmedFieldEquals("jn", rt.Get("vjn")) || rt.Eof()) break;
      rt.SetLine(54);
      rt.DbDelete();
      rt.SetLine(55);
      rt.DbSkip();
    }
  }
  rt.SetLine(58);
  rt.DbPack();
}

}  // namespace tarnvel
