// The lines of the page body: the texts of the circle groups and labels,
// built from the current record and the routine's variables, and the fixed
// tooltip block and closing tags. Values from the reference table are
// trimmed and escaped on their way in.
#ifndef TARNVEL_PAGE_LINES_H_
#define TARNVEL_PAGE_LINES_H_

#include <string>
#include <string_view>

#include "tables/runtime.h"

namespace tarnvel {

inline constexpr char kGroupEnd[] = "</g>";
inline constexpr char kLabelEnd[] = "</text>";

// Builds the lines of the page body in one buffer of its own, reused from
// line to line so that it stops growing once it has held the longest line.
// A line is a view of that buffer: it holds until the next line is built.
class PageLines {
 public:
  // The group line: identifier, tooltip handlers and map position.
  std::string_view Group(tables::Runtime& rt);
  // The circle of radius `vcount` in the journal's colour `rgb`.
  std::string_view Circle(tables::Runtime& rt);
  // The grey dot of radius 1 in the colour `vrgb`.
  std::string_view GreyCircle(tables::Runtime& rt);
  // The label's text element: number `vrecstr`, position `vx`, `vy`, opacity `vperc`.
  std::string_view LabelText(tables::Runtime& rt);
  // The label's text span with the journal name.
  std::string_view LabelSpan(tables::Runtime& rt);

 private:
  // The buffer, emptied, for the next line.
  std::string& NewLine() {
    line_.clear();
    return line_;
  }

  std::string line_;
};

// The tooltip block and the closing tags, one output line each.
inline constexpr const char* kPageEndLines[] = {
    "<g id='tooltip_g' style='pointer-events:none' transform='translate(0,0)'>",
    "<defs><filter id='tooltip-dropshadow' height='200%' width='200%'><feGaussianBlur in='SourceAlpha' "
    "stdDeviation='1.5'/><feOffset dx='0' dy='0'",
    " result='offsetblur'/><feMerge><feMergeNode/><feMergeNode in='SourceGraphic'/></feMerge></filter></defs>"
    "<path filter='url(#tooltip-dropshadow)'",
    " id='tooltip_bg' visibility='hidden' style='fill: white; stroke: rgb(120,120,120);\tstroke-width: 1; "
    "opacity: 0.95;' /><text font-size='14'  id='tooltip' x='0' y='0' visibility='hidden' "
    "fill='rgb(70,70,70)'></text></g></svg>",
    "</body>",
    "</html>",
};

}  // namespace tarnvel

#endif  // TARNVEL_PAGE_LINES_H_
