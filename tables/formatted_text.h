// printf-style formatting into a string, for the texts of failure reports
// whose wording and number formats are fixed byte for byte.
#ifndef TABLES_FORMATTED_TEXT_H_
#define TABLES_FORMATTED_TEXT_H_

#include <algorithm>
#include <cstdio>
#include <string>

namespace tables {

template <typename... Args>
std::string FormattedText(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.pop_back();
  return text;
}

}  // namespace tables

#endif  // TABLES_FORMATTED_TEXT_H_
