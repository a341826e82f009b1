// How many records of a table hold each value of one field, the value
// taken as trim() gives it (trailing blanks dropped, a number as text) and
// compared byte for byte. Counting a name for each of many names by walking
// the whole table each time takes time growing with the square of the
// table; counted once, each name is a lookup, and so is the question
// whether a record holds a name, for as long as the field's mark says that
// the records still hold what was counted.
#ifndef TABLES_TRIMMED_VALUE_COUNTS_H_
#define TABLES_TRIMMED_VALUE_COUNTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf_table.h"
#include "tables/field_changes.h"
#include "tables/record_ids.h"
#include "tables/text_id_map.h"

namespace tables {

class TrimmedValueCounts {
 public:
  // Whether the counts are those of field `field` of `table` as it stands.
  bool Holds(const DbfTable& table, size_t field) const {
    return counted_ && field_ == field && mark_ == table.MarkOfField(field);
  }
  // Counts the values of field `field` in every record of `table`, those
  // marked deleted included.
  void Count(const DbfTable& table, size_t field);

  // The number of records whose trimmed value is exactly `value`.
  uint32_t CountOf(std::string_view value) const;
  // Whether the trimmed value of record `recno` is exactly `value`: the
  // record's bytes are not read again. REQUIRES: 1 <= recno <= the number
  // of records counted.
  bool RecordHolds(uint32_t recno, std::string_view value) const {
    return values_.Key(value_of_record_[recno - 1]) == value;
  }

 private:
  bool counted_ = false;
  size_t field_ = 0;
  FieldMark mark_;
  TextIdMap values_;                       // the distinct trimmed values, numbered
  std::vector<uint32_t> counts_;           // by the values' numbers
  RecordIds value_of_record_;              // by record number - 1
  std::string scratch_;                    // a value that is not the field's bytes
};

}  // namespace tables

#endif  // TABLES_TRIMMED_VALUE_COUNTS_H_
