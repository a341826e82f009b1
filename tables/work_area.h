// A numbered work area: at most one open table, its current record, its
// controlling index and its filter. The record beyond the last one stands
// for end of file and reads blank.
#ifndef TABLES_WORK_AREA_H_
#define TABLES_WORK_AREA_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tables/block.h"
#include "tables/dbf_table.h"
#include "tables/index.h"

namespace tables {

struct WorkArea {
  std::unique_ptr<DbfTable> table;
  std::string alias;
  uint32_t recno = 0;  // 1..record count, or record count + 1 at end of file
  bool eof = true;
  bool found = false;
  std::unique_ptr<Index> index;  // the only and controlling index, if any
  // Where the current record stood in index order when the area last moved
  // along the index; checked before use, since other moves do not keep it.
  size_t index_position = 0;
  std::optional<Block> filter;
  std::string filter_text;

  bool has_table() const { return table != nullptr; }
  // The current record's position in index order. REQUIRES: index, and a
  // current record that is not the one beyond the last.
  size_t IndexPosition() const {
    if (index_position < index->size() && index->RecordAt(index_position) == recno) return index_position;
    return index->PositionOf(recno);
  }
  uint32_t phantom() const { return table->record_count() + 1; }
  void GoPhantom() {
    recno = phantom();
    eof = true;
  }
};

}  // namespace tables

#endif  // TABLES_WORK_AREA_H_
