// Appending records from a delimited text file: one record per read, the
// columns taken by position into the table's fields (memo fields take none).
#include <fcntl.h>
#include <unistd.h>

#include "tables/delimited_reader.h"
#include "tables/file_io.h"
#include "tables/number.h"
#include "tables/runtime.h"

namespace tables {
namespace {

// Extra bytes a column may bring beyond its field's width.
constexpr size_t kCharacterSlack = 50;
constexpr size_t kOtherSlack = 5;

Value OtherColumnValue(const Field& field, std::string_view raw) {
  switch (field.type) {
    case 'D':
      return Value(Date{std::string(raw.substr(0, 8))});
    case 'L':
      return Value(!raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y'));
    default:
      return Value(Number::Numeric(ParseNumberPrefix(raw), field.decimals, field.width));
  }
}

// The value of a column in `value`; a text keeps the room of the one before
// it, so that the import does not allocate for every name it reads.
void ColumnValue(const Field& field, std::string_view raw, Value& value) {
  if (field.type == 'C') {
    if (std::string* text = std::get_if<std::string>(&value.v)) {
      text->assign(raw);
    } else {
      value = Value(raw);
    }
    return;
  }
  value = OtherColumnValue(field, raw);
}

}  // namespace

void Runtime::AppendDelimited(const std::string& file_name) {
  ScopedFrame frame(stack_, Frame{"tables", "__DBDELIM", kPlatformLine});
  WorkArea& area = Area();
  if (!area.has_table()) return;
  const std::string path = WithDefaultExtension(file_name, ".txt");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Raise(Failure::General(Severity::kIo, 101, "file '" + file_name + "'"));
    return;
  }
  DbfTable& table = *area.table;
  std::vector<ImportColumn> columns;
  std::vector<size_t> column_fields;
  for (size_t i = 0; i < table.fields().size(); ++i) {
    const Field& field = table.fields()[i];
    if (field.type == 'M') continue;
    const bool character = field.type == 'C';
    columns.push_back({static_cast<size_t>(field.width) + (character ? kCharacterSlack : kOtherSlack), character});
    column_fields.push_back(i);
  }
  DelimitedReader reader(fd, MaxReadBytes(columns));
  std::string_view text;
  std::vector<std::string_view> values;
  std::vector<Value> column_values(columns.size());
  while (reader.Next(&text)) {
    DbAppend();
    if (text.empty()) continue;  // a blank line gives a record all blank
    SplitColumns(text, columns, &values);
    const uint32_t recno = area.recno;
    for (size_t c = 0; c < columns.size(); ++c) {
      const Field& field = table.fields()[column_fields[c]];
      const std::string_view raw = c < values.size() ? values[c] : std::string_view();
      if (field.type == 'C' && raw.empty()) continue;  // the blank record is blank already
      ColumnValue(field, raw, column_values[c]);
      table.PutField(recno, column_fields[c], column_values[c], *this);
    }
  }
  close(fd);
}

}  // namespace tables
