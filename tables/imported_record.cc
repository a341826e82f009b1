#include "tables/imported_record.h"

#include <optional>

#include "tables/dbf_table.h"
#include "tables/number.h"

namespace tables {
namespace {

// The value a column's raw text gives its field, in `value`. A text reuses
// the room of the one before it: no allocation for every name read.
void SetImportedValue(const Field& field, std::string_view raw, Value& value) {
  switch (field.type) {
    case 'C':
      if (std::string* text = std::get_if<std::string>(&value.v)) {
        text->assign(raw);
      } else {
        value = Value(raw);
      }
      return;
    case 'D':
      value = Value(Date{std::string(raw.substr(0, 8))});
      return;
    case 'L':
      value = Value(!raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y'));
      return;
    default:
      value = Value(Number::Numeric(ParseNumberPrefix(raw), field.decimals, field.width));
      return;
  }
}

}  // namespace

void ImportedRecord::Build(const ImportLayout& layout, std::string_view text) {
  record_.assign(layout.blank_record);
  reports_.clear();
  if (text.empty()) return;
  column_values_.resize(layout.columns.size());
  SplitColumns(text, layout.columns, &values_);
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const Field& field = layout.fields[c];
    const std::string_view raw = c < values_.size() ? values_[c] : std::string_view();
    if (field.type == 'C' && raw.empty()) continue;
    SetImportedValue(field, raw, column_values_[c]);
    std::optional<std::string> report = DbfTable::FieldBytes(field, column_values_[c], record_.data() + field.offset);
    if (report) reports_.push_back({c, std::move(*report)});
  }
}

}  // namespace tables
