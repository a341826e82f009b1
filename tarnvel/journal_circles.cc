// The page start and the journal circles: "map.htm" written afresh with the
// header, and into "map2.txt" one circle group per record of "analyze": a
// circle of radius `count` in the journal's colour, or a grey dot.
#include "tables/file_services.h"
#include "tables/operators.h"
#include "tables/text_functions.h"
#include "tarnvel/page_lines.h"
#include "tarnvel/routine.h"

namespace tarnvel {

void WriteJournalCircles(tables::Runtime& rt) {
  using tables::Number;
  using tables::Value;
  PageLines lines;
  rt.SetLine(74);
  rt.output().SetConsole(false);
  rt.SetLine(76);
  rt.DbSelectArea("2");
  rt.SetLine(77);
  rt.ClearIndex();
  rt.SetLine(78);
  rt.DbGoTop();
  rt.SetLine(79);
  rt.SetAlternateFile("map2.txt");
  rt.SetLine(80);
  rt.output().SetAlternate(true);
  rt.SetLine(82);
  tables::FErase("map.htm", rt);
  rt.SetLine(83);
  rt.Set("vmap1", Value(tables::MemoRead("header.txt")));
  rt.SetLine(84);
  const Value header = rt.Get("vmap1");
  rt.Set("status", Value(tables::MemoWrit("map.htm", header.IsText() ? header.Text() : "", rt)));
  while (true) {
    rt.SetLine(86);
    if (rt.Eof()) break;
    rt.SetLine(87);
    rt.Set("vcount", tables::LTrim(tables::StrOf(rt, rt.Get("count"))));
    rt.SetLine(88);
    if (tables::Greater(rt, rt.Get("count"), Value(Number::Integer(0)))) {
      rt.SetLine(89);
      rt.output().QOut(lines.Group(rt));
      rt.SetLine(90);
      rt.output().QOut(lines.Circle(rt));
      rt.SetLine(91);
      rt.output().QOut(kGroupEnd);
    } else {
      rt.SetLine(93);
      rt.Set("vrgb", Value("224,224,224"));
      rt.SetLine(94);
      rt.output().QOut(lines.Group(rt));
      rt.SetLine(95);
      rt.output().QOut(lines.GreyCircle(rt));
      rt.SetLine(96);
      rt.output().QOut(kGroupEnd);
    }
    rt.SetLine(98);
    rt.DbSkip();
  }
}

}  // namespace tarnvel
