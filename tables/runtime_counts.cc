// Counting the records whose field, trimmed, is exactly a given text.
#include "tables/operators.h"
#include "tables/plain_paths.h"
#include "tables/runtime.h"
#include "tables/text_functions.h"

namespace tables {

uint32_t Runtime::CountTrimmedMatches(std::string_view field, const Value& value, const Frame& condition) {
  ScopedFrame frame(stack_, Frame{"tables", "DBEVAL", kPlatformLine});
  if (!RequireTable()) return 0;
  WorkArea& area = Area();
  ScopedFrame in_condition(stack_, condition);
  // Over a field of the table a text compares with the trimmed values
  // without a report: each is one lookup among the values counted.
  const int found = area.table->FindField(field);
  if (found >= 0 && value.IsText() && !PlainPathsOnly()) {
    const size_t index = static_cast<size_t>(found);
    if (!trimmed_counts_.Holds(*area.table, index)) trimmed_counts_.Count(*area.table, index);
    return trimmed_counts_.CountOf(value.Text());
  }
  // Otherwise the condition is worked out on every record, with its reports.
  const uint32_t recno = area.recno;
  const bool eof = area.eof;
  uint32_t count = 0;
  for (uint32_t r = 1; r <= area.table->record_count(); ++r) {
    area.recno = r;
    area.eof = false;
    if (TrimmedFieldEquals(field, value)) ++count;
  }
  area.recno = recno;
  area.eof = eof;
  return count;
}

bool Runtime::TrimmedFieldEquals(std::string_view field, const Value& value) {
  WorkArea& area = Area();
  if (area.has_table() && !area.eof && value.IsText() && !PlainPathsOnly()) {
    const int found = area.table->FindField(field);
    if (found >= 0 && trimmed_counts_.Holds(*area.table, static_cast<size_t>(found))) {
      return trimmed_counts_.RecordHolds(area.recno, value.Text());
    }
  }
  return ExactEquals(*this, Trim(Get(field)), value);
}

}  // namespace tables
