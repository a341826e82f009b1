#include "tables/imported_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tables {
namespace {

// NAME C 4, SCORE N 5.1, SEEN D 8, OK L 1: a record of 19 bytes.
ImportLayout SmallLayout() {
  ImportLayout layout;
  const std::vector<FieldSpec> specs = {
      {"NAME", 'C', 4, 0}, {"SCORE", 'N', 5, 1}, {"SEEN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
  size_t offset = 1;
  for (const FieldSpec& spec : specs) {
    Field field;
    static_cast<FieldSpec&>(field) = spec;
    field.offset = offset;
    offset += static_cast<size_t>(spec.width);
    layout.fields.push_back(field);
    layout.columns.push_back({static_cast<size_t>(spec.width) + 10, spec.type == 'C'});
  }
  layout.blank_record = std::string(offset, ' ');
  return layout;
}

struct Case {
  const char* text;
  std::string record;  // flag included
  std::vector<size_t> reported_columns;
  std::vector<std::string> reports;
};

// The record a read gives and its reports, each with its column, in column
// order: a value that overflows is reported and stored as the table stores
// it after the report.
TEST(ImportedRecordTest, BuildsTheRecordAndReportsEachOverflowWithItsColumn) {
  const std::vector<Case> cases = {
      {"", std::string(19, ' '), {}, {}},
      {"ab,12.25,20240305,y", " ab   12.320240305T", {}, {}},
      {"\"abcdef\",123456,x,n",
       " abcd     x       F",
       {0, 1},
       {"Character field overflow, loosing data;'abcdef...' trimmed lenght=6 > C4.0 field",
        "numeric field overflow in assign;123456.000 = 123456.0 > N5.1 field"}},
      {",,,", "       0.0        F", {}, {}},
  };
  const ImportLayout layout = SmallLayout();
  ImportedRecord record;  // one for all, as a reading thread keeps it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    record.Build(layout, c.text);
    EXPECT_EQ(record.bytes(), c.record);
    std::vector<size_t> columns;
    std::vector<std::string> texts;
    for (const ImportReport& report : record.reports()) {
      columns.push_back(report.column);
      texts.push_back(report.text);
    }
    EXPECT_EQ(columns, c.reported_columns);
    EXPECT_EQ(texts, c.reports);
  }
}

}  // namespace
}  // namespace tables
