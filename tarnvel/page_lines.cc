#include "tarnvel/page_lines.h"

#include "tables/text_functions.h"
#include "tarnvel/page_text.h"

namespace tarnvel {
namespace {

// The value of a name (field or variable) without trailing blanks, escaped
// for the page.
std::string Trimmed(tables::Runtime& rt, const char* name) {
  return EscapeHtml(tables::Trim(rt.Get(name)).Text());
}

std::string TextOf(tables::Runtime& rt, const char* name) {
  const tables::Value value = rt.Get(name);
  return EscapeHtml(value.IsText() ? value.Text() : "");
}

}  // namespace

std::string GroupLine(tables::Runtime& rt) {
  const std::string id = Trimmed(rt, "id");
  const std::string name = EscapeHtml(EscapeScriptString(tables::Trim(rt.Get("jn")).Text()));
  const std::string trans = Trimmed(rt, "trans");
  return "<g id='" + id + "' onmousemove='ShowTooltip(evt, \"" + name +
         "\",true)' onmouseout='HideTooltip(evt)' transform='translate(" + trans + ")'>";
}

std::string CircleLine(tables::Runtime& rt) {
  const std::string radius = Trimmed(rt, "vcount");
  const std::string rgb = Trimmed(rt, "rgb");
  return "<circle cx='0' cy='0' r='" + radius + "' stroke='rgb(" + rgb + ")' fill='rgb(" + rgb +
         ")' fill-opacity='0.8'/>";
}

std::string GreyCircleLine(tables::Runtime& rt) {
  const std::string rgb = Trimmed(rt, "vrgb");
  return "<circle cx='0' cy='0' r='1' stroke='rgb(" + rgb + ")' fill='rgb(" + rgb + ")' fill-opacity='0.8'/>";
}

std::string LabelTextLine(tables::Runtime& rt) {
  return "<text id='0-" + TextOf(rt, "vrecstr") + "' x='" + TextOf(rt, "vx") + "' y='" + TextOf(rt, "vy") +
         "'  font-size='10' text-anchor='left' opacity='" + TextOf(rt, "vperc") + "' pointer-events='none'>";
}

std::string LabelSpanLine(tables::Runtime& rt) {
  return "<tspan pointer-events='none' dy='4'>_" + Trimmed(rt, "jn") + "</tspan>";
}

}  // namespace tarnvel
