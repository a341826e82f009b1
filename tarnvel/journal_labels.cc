// The journal labels and the page end: a three-line label at the map
// position of every journal that occurs, numbered on from the record count,
// with an opacity that follows its rank but never falls below 0.6; then the
// tooltip block and closing tags, and "map2.txt" appended to "map.htm".
#include "tables/file_services.h"
#include "tables/operators.h"
#include "tables/text_functions.h"
#include "tarnvel/page_lines.h"
#include "tarnvel/routine.h"

namespace tarnvel {
namespace {

using tables::Number;
using tables::Value;

// at(",", text) of a value that should be text.
Value CommaPosition(const Value& text) {
  return Value(tables::At(",", text.IsText() ? text.Text() : ""));
}

}  // namespace

void WriteLabelsAndEnd(tables::Runtime& rt) {
  PageLines lines;
  rt.SetLine(115);
  rt.ClearIndex();
  rt.SetLine(116);
  rt.ClearFilter();
  rt.SetLine(117);
  rt.DbGoTop();
  rt.SetLine(118);
  rt.Set("vreccount", Value(Number::Integer(rt.RecCount())));
  while (true) {
    rt.SetLine(119);
    if (rt.Eof()) break;
    rt.SetLine(120);
    if (tables::Greater(rt, rt.Get("count"), Value(Number::Integer(0)))) {
      rt.SetLine(121);
      rt.Set("vreccount", tables::Plus(rt, rt.Get("vreccount"), Value(Number::Integer(1))));
      rt.SetLine(122);
      rt.Set("vrecstr", tables::LTrim(tables::StrOf(rt, rt.Get("vreccount"))));
      rt.SetLine(123);
      rt.Set("vperc", tables::DividedBy(rt, rt.Get("perc"), Value(Number::Integer(100))));
      rt.SetLine(124);
      if (tables::Less(rt, rt.Get("vperc"), Value(Number::Numeric(0.6, 1)))) {
        rt.SetLine(125);
        rt.Set("vperc", Value(Number::Numeric(0.6, 1)));
      }
      rt.SetLine(127);
      rt.Set("vperc", tables::LTrim(tables::StrOf(rt, rt.Get("vperc"))));
      rt.SetLine(128);
      rt.Set("vtrans", tables::Trim(rt.Get("trans")));
      rt.SetLine(129);
      {
        const Value vtrans = rt.Get("vtrans");
        const Value before = tables::Minus(rt, CommaPosition(vtrans), Value(Number::Integer(1)));
        rt.Set("vx", tables::Substr(rt, vtrans, Value(Number::Integer(1)), &before));
      }
      rt.SetLine(130);
      {
        const Value vtrans = rt.Get("vtrans");
        rt.Set("vy", tables::Substr(rt, vtrans, tables::Plus(rt, CommaPosition(vtrans), Value(Number::Integer(1)))));
      }
      rt.SetLine(131);
      rt.output().QOut(lines.LabelText(rt));
      rt.SetLine(132);
      rt.output().QOut(lines.LabelSpan(rt));
      rt.SetLine(133);
      rt.output().QOut(kLabelEnd);
    }
    rt.SetLine(135);
    rt.DbSkip();
  }
  int line = 137;
  for (const char* text : kPageEndLines) {
    rt.SetLine(line++);
    rt.output().QOut(text);
  }
  rt.SetLine(143);
  rt.output().QOut("");
  rt.SetLine(145);
  rt.output().SetAlternate(false);
  rt.SetLine(146);
  rt.SetAlternateFile("");
  rt.SetLine(147);
  rt.output().SetConsole(true);
  rt.SetLine(149);
  tables::CopyFileAppend("map2.txt", "map.htm", rt);
}

}  // namespace tarnvel
