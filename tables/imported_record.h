// The import's field rules, in one place: what one read of a delimited file
// gives a table's record. Each column's raw text becomes its field's value,
// and the value is stored as PutField stores it; a value that PutField
// would report (an overflow) is reported with the field it belongs to.
// Nothing here touches the table, so that records can be built on any
// thread.
#ifndef TABLES_IMPORTED_RECORD_H_
#define TABLES_IMPORTED_RECORD_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf_format.h"
#include "tables/delimited_reader.h"
#include "tables/value.h"

namespace tables {

// What the import needs to know of the table, copied.
struct ImportLayout {
  std::vector<ImportColumn> columns;
  std::vector<Field> fields;  // the field of each column
  std::string blank_record;   // flag included
};

// The report that storing a column's value raises, before its bytes are
// stored.
struct ImportReport {
  size_t column = 0;
  std::string text;
};

// One record built from a read; the room is reused from read to read, so
// that the import allocates nothing for a read without reports.
class ImportedRecord {
 public:
  // Builds the record that a read's `text` gives: a blank line gives a
  // record all blank, and a character column with no text leaves its field
  // blank.
  void Build(const ImportLayout& layout, std::string_view text);

  // The record's bytes, flag included: those the table holds once every
  // report has been passed over.
  const std::string& bytes() const { return record_; }
  // The reports, in column order; at most one per column.
  const std::vector<ImportReport>& reports() const { return reports_; }

 private:
  std::string record_;
  std::vector<ImportReport> reports_;
  std::vector<std::string_view> values_;
  std::vector<Value> column_values_;
};

}  // namespace tables

#endif  // TABLES_IMPORTED_RECORD_H_
