#include "tables/trimmed_value_counts.h"

#include <optional>

#include "tables/text_functions.h"

namespace tables {

void TrimmedValueCounts::Count(const DbfTable& table, size_t field) {
  const uint32_t records = table.record_count();
  values_.Clear();
  counts_.clear();
  value_of_record_.Assign(records, 0);
  for (uint32_t recno = 1; recno <= records; ++recno) {
    // A character field is trimmed where the table holds it; any other
    // field is read as a value first.
    std::string_view value;
    if (const std::optional<std::string_view> bytes = table.TextFieldView(recno, field)) {
      value = TrimRight(*bytes);
    } else {
      scratch_ = Trim(table.GetField(recno, field)).Text();
      value = scratch_;
    }
    const uint32_t id = values_.IdOf(value);
    if (id == counts_.size()) counts_.push_back(0);
    ++counts_[id];
    value_of_record_.Set(recno - 1, id);
  }
  counted_ = true;
  field_ = field;
  mark_ = table.MarkOfField(field);
}

uint32_t TrimmedValueCounts::CountOf(std::string_view value) const {
  const uint32_t id = values_.Find(value);
  return id == TextIdMap::kAbsent ? 0 : counts_[id];
}

}  // namespace tables
