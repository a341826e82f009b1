// Escaping of reference-table values on their way into the page: in HTML
// attribute and text content, and, for the name handed to the tooltip
// script, first as a script string literal. A value without these
// characters passes unchanged.
#ifndef TARNVEL_PAGE_TEXT_H_
#define TARNVEL_PAGE_TEXT_H_

#include <string>
#include <string_view>

namespace tarnvel {

// & < > " ' become &amp; &lt; &gt; &quot; &#39;; every other byte stays.
std::string EscapeHtml(std::string_view text);

// \ " CR LF become \\ \" \r \n; every other byte stays.
std::string EscapeScriptString(std::string_view text);

}  // namespace tarnvel

#endif  // TARNVEL_PAGE_TEXT_H_
