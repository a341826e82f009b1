#include "tarnvel/page_lines.h"

#include <string>

#include "tables/text_functions.h"
#include "tarnvel/page_text.h"

namespace tarnvel {
namespace {

using Escape = void (*)(std::string_view, std::string&);

// Appends the value of a name (field or variable) without trailing blanks,
// escaped for the page. A character field is read where the table holds it.
void AppendTrimmed(tables::Runtime& rt, const char* name, Escape escape, std::string& line) {
  if (const auto bytes = rt.FieldText(name)) {
    escape(tables::TrimRight(*bytes), line);
    return;
  }
  escape(tables::Trim(rt.Get(name)).Text(), line);
}

// Appends the text of a name, escaped for the page; a value that is not text
// adds nothing.
void AppendText(tables::Runtime& rt, const char* name, std::string& line) {
  if (const auto bytes = rt.FieldText(name)) {
    AppendHtmlEscaped(*bytes, line);
    return;
  }
  const tables::Value value = rt.Get(name);
  if (value.IsText()) AppendHtmlEscaped(value.Text(), line);
}

// The circle's colour goes in twice, as stroke and as fill, read once.
void AppendColours(tables::Runtime& rt, const char* name, std::string& line) {
  line += "' stroke='rgb(";
  const size_t from = line.size();
  AppendTrimmed(rt, name, AppendHtmlEscaped, line);
  const size_t length = line.size() - from;
  line += ")' fill='rgb(";
  line.append(line, from, length);
  line += ")' fill-opacity='0.8'/>";
}

}  // namespace

std::string_view PageLines::Group(tables::Runtime& rt) {
  std::string& line = NewLine();
  line += "<g id='";
  AppendTrimmed(rt, "id", AppendHtmlEscaped, line);
  line += "' onmousemove='ShowTooltip(evt, \"";
  AppendTrimmed(rt, "jn", AppendHtmlEscapedScriptString, line);
  line += "\",true)' onmouseout='HideTooltip(evt)' transform='translate(";
  AppendTrimmed(rt, "trans", AppendHtmlEscaped, line);
  line += ")'>";
  return line;
}

std::string_view PageLines::Circle(tables::Runtime& rt) {
  std::string& line = NewLine();
  line += "<circle cx='0' cy='0' r='";
  AppendTrimmed(rt, "vcount", AppendHtmlEscaped, line);
  AppendColours(rt, "rgb", line);
  return line;
}

std::string_view PageLines::GreyCircle(tables::Runtime& rt) {
  std::string& line = NewLine();
  line += "<circle cx='0' cy='0' r='1";
  AppendColours(rt, "vrgb", line);
  return line;
}

std::string_view PageLines::LabelText(tables::Runtime& rt) {
  std::string& line = NewLine();
  line += "<text id='0-";
  AppendText(rt, "vrecstr", line);
  line += "' x='";
  AppendText(rt, "vx", line);
  line += "' y='";
  AppendText(rt, "vy", line);
  line += "'  font-size='10' text-anchor='left' opacity='";
  AppendText(rt, "vperc", line);
  line += "' pointer-events='none'>";
  return line;
}

std::string_view PageLines::LabelSpan(tables::Runtime& rt) {
  std::string& line = NewLine();
  line += "<tspan pointer-events='none' dy='4'>_";
  AppendTrimmed(rt, "jn", AppendHtmlEscaped, line);
  line += "</tspan>";
  return line;
}

}  // namespace tarnvel
