// The expected bytes of the page body, written out independently of the
// program: the three output lines of a journal circle or grey dot, of a
// journal label, and the fixed end of the page. Every output line is one
// line-feed byte followed by its text; values go in as given.
#ifndef TESTS_E2E_PAGE_BYTES_H_
#define TESTS_E2E_PAGE_BYTES_H_

#include <string>

namespace e2e {

// The tooltip block, the closing tags and the final empty line.
inline const std::string kPageEnd =
    "\n<g id='tooltip_g' style='pointer-events:none' transform='translate(0,0)'>"
    "\n<defs><filter id='tooltip-dropshadow' height='200%' width='200%'><feGaussianBlur in='SourceAlpha' "
    "stdDeviation='1.5'/><feOffset dx='0' dy='0'"
    "\n result='offsetblur'/><feMerge><feMergeNode/><feMergeNode in='SourceGraphic'/></feMerge></filter></defs>"
    "<path filter='url(#tooltip-dropshadow)'"
    "\n id='tooltip_bg' visibility='hidden' style='fill: white; stroke: rgb(120,120,120);\tstroke-width: 1; "
    "opacity: 0.95;' /><text font-size='14'  id='tooltip' x='0' y='0' visibility='hidden' "
    "fill='rgb(70,70,70)'></text></g></svg>"
    "\n</body>"
    "\n</html>"
    "\n";

// The group line alone; `name` is the text inside the double quotes.
inline std::string GroupLine(const std::string& id, const std::string& name, const std::string& trans) {
  return "<g id='" + id + "' onmousemove='ShowTooltip(evt, \"" + name +
         "\",true)' onmouseout='HideTooltip(evt)' transform='translate(" + trans + ")'>";
}

// A journal that occurs: a circle of radius `count` in its own colour.
inline std::string Circle(const std::string& id, const std::string& name, const std::string& trans,
                          const std::string& count, const std::string& rgb) {
  return "\n" + GroupLine(id, name, trans) + "\n<circle cx='0' cy='0' r='" + count + "' stroke='rgb(" + rgb +
         ")' fill='rgb(" + rgb + ")' fill-opacity='0.8'/>\n</g>";
}

// A journal that does not occur: a grey dot of radius 1.
inline std::string Dot(const std::string& id, const std::string& name, const std::string& trans) {
  return "\n" + GroupLine(id, name, trans) +
         "\n<circle cx='0' cy='0' r='1' stroke='rgb(224,224,224)' fill='rgb(224,224,224)' fill-opacity='0.8'/>"
         "\n</g>";
}

// The label's text element line alone.
inline std::string LabelTextLine(int number, const std::string& x, const std::string& y,
                                 const std::string& opacity) {
  return "<text id='0-" + std::to_string(number) + "' x='" + x + "' y='" + y +
         "'  font-size='10' text-anchor='left' opacity='" + opacity + "' pointer-events='none'>";
}

// A journal label: text element, text span with the name, end tag.
inline std::string Label(int number, const std::string& x, const std::string& y, const std::string& opacity,
                         const std::string& name) {
  return "\n" + LabelTextLine(number, x, y, opacity) + "\n<tspan pointer-events='none' dy='4'>_" + name +
         "</tspan>\n</text>";
}

}  // namespace e2e

#endif  // TESTS_E2E_PAGE_BYTES_H_
