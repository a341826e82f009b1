// The changes made to a table's records, counted field by field, so that
// what was worked out from one field of every record can tell whether it
// still holds: it does as long as the field's mark is the one it was worked
// out at.
#ifndef TABLES_FIELD_CHANGES_H_
#define TABLES_FIELD_CHANGES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tables {

// The state of one field across all the records of one table. Two marks are
// equal only when they are of the same table, whose field had not changed
// in between; marks of different tables never are, even of tables that
// followed one another at the same place in memory.
struct FieldMark {
  uint64_t table = 0;    // the table's own number, never given twice in a process
  uint64_t changes = 0;  // changes to the field, records added or removed included

  bool operator==(const FieldMark&) const = default;
};

class FieldChanges {
 public:
  FieldChanges() : table_(next_table_.fetch_add(1) + 1) {}

  // A record added or removed changes every field.
  void RecordsChanged() { ++records_; }
  // A store into field `index` of any record.
  void FieldChanged(size_t index) {
    if (index >= fields_.size()) fields_.resize(index + 1, 0);
    ++fields_[index];
  }
  // Both counts only grow, so their sum is new after any change.
  FieldMark Mark(size_t index) const {
    return FieldMark{table_, records_ + (index < fields_.size() ? fields_[index] : 0)};
  }

 private:
  static inline std::atomic<uint64_t> next_table_{0};

  uint64_t table_;
  uint64_t records_ = 0;
  std::vector<uint64_t> fields_;  // by field index
};

}  // namespace tables

#endif  // TABLES_FIELD_CHANGES_H_
