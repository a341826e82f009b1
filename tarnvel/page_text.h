// Escaping of reference-table values on their way into the page: in HTML
// attribute and text content, and, for the name handed to the tooltip
// script, first as a script string literal. A value without these
// characters passes unchanged. Each appends to the line being built.
#ifndef TARNVEL_PAGE_TEXT_H_
#define TARNVEL_PAGE_TEXT_H_

#include <string>
#include <string_view>

namespace tarnvel {

// Appends `text` with & < > " ' as &amp; &lt; &gt; &quot; &#39;; every other
// byte stays.
void AppendHtmlEscaped(std::string_view text, std::string& out);

// Appends `text` as a script string literal's content (\ " CR LF as \\ \"
// \r \n), that in turn escaped as by AppendHtmlEscaped.
void AppendHtmlEscapedScriptString(std::string_view text, std::string& out);

}  // namespace tarnvel

#endif  // TARNVEL_PAGE_TEXT_H_
