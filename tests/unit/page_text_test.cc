// The escaping of reference values for the page, appended to a line under
// construction.
#include <gtest/gtest.h>

#include <string>

#include "tarnvel/page_text.h"

namespace tarnvel {
namespace {

TEST(PageTextTest, EscapesOnlyTheMarkedBytesAndKeepsTheLineBeforeThem) {
  struct Case {
    std::string text, html, script_in_html;
  };
  // In the script form a double quote gets a backslash before its entity, and backslash, CR and LF
  // become backslash escapes. The tab and the single quote get no backslash.
  const Case cases[] = {
      {"", "", ""},
      {"Plain name, 12 (x)", "Plain name, 12 (x)", "Plain name, 12 (x)"},
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;", "\\&quot;q\\&quot; &#39;a&#39;"},
      {"C:\\x\r\n\t", "C:\\x\r\n\t", "C:\\\\x\\r\\n\t"},
      {"&&\"\"", "&amp;&amp;&quot;&quot;", "&amp;&amp;\\&quot;\\&quot;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting each line with "<p>" checks that both functions append after what the line already
    // holds rather than replacing it.
    std::string line = "<p>";
    AppendHtmlEscaped(c.text, line);
    EXPECT_EQ(line, "<p>" + c.html);
    line = "<p>";
    AppendHtmlEscapedScriptString(c.text, line);
    EXPECT_EQ(line, "<p>" + c.script_in_html);
  }
}

}  // namespace
}  // namespace tarnvel
