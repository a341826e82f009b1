// The error message table: one text and one report level per error code.
// Failures of the general error routine are shown only when their code's
// level reaches the run's threshold.
#ifndef TABLES_ERROR_MESSAGES_H_
#define TABLES_ERROR_MESSAGES_H_

#include <string_view>

namespace tables {

inline constexpr int kReportThreshold = 800;

struct ErrorMessage {
  std::string_view text;
  int level;
};

// A code not in the table has the text "???" and the level 700.
ErrorMessage LookUpErrorMessage(int code);

}  // namespace tables

#endif  // TABLES_ERROR_MESSAGES_H_
