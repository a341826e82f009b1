#include "tarnvel/page_text.h"

#include <array>

namespace tarnvel {
namespace {

// What a byte becomes in HTML content, or null when it stays.
constexpr const char* HtmlEntity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
  }
}

// What a byte of a script string becomes in HTML content, or null when it
// stays.
constexpr const char* ScriptStringEntity(char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '"': return "\\&quot;";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: return HtmlEntity(c);
  }
}

// The bytes that a replacement replaces, marked: most bytes of a name are
// passed over by one look at this table.
using ByteMarks = std::array<bool, 256>;

constexpr ByteMarks MarksOf(const char* (*replacement)(char)) {
  ByteMarks marks{};
  for (int c = 0; c < 256; ++c) marks[c] = replacement(static_cast<char>(c)) != nullptr;
  return marks;
}

constexpr ByteMarks kHtmlMarks = MarksOf(HtmlEntity);
constexpr ByteMarks kScriptStringMarks = MarksOf(ScriptStringEntity);

// Appends `text` with each byte that `replacement` names replaced; the runs
// of bytes between them go in whole. `marks` are those of `replacement`.
template <typename Replacement>
void AppendReplaced(std::string_view text, std::string& out, const ByteMarks& marks, Replacement replacement) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!marks[static_cast<unsigned char>(text[i])]) continue;
    const char* with = replacement(text[i]);
    out.append(text.data() + run, i - run);
    out.append(with);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void AppendHtmlEscaped(std::string_view text, std::string& out) {
  AppendReplaced(text, out, kHtmlMarks, HtmlEntity);
}

void AppendHtmlEscapedScriptString(std::string_view text, std::string& out) {
  AppendReplaced(text, out, kScriptStringMarks, ScriptStringEntity);
}

}  // namespace tarnvel
