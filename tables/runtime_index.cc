// Building, clearing and seeking indexes.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tables/file_errors.h"
#include "tables/file_io.h"
#include "tables/own_files.h"
#include "tables/runtime.h"
#include "tables/text_id_map.h"

namespace tables {
namespace {

std::string IndexPath(const std::string& name) { return WithDefaultExtension(name, ".idx"); }

// Where a record holds its key, when the key block declares itself the
// first bytes of a field and that field is a character field: the block
// then reads the field and cuts it, which cannot fail, so the record's
// bytes there are the block's value. `prototype` is the block's value on
// the blank record, which must agree.
std::optional<RecordSlice> KeySliceOf(const DbfTable& table, const Block& key, const Value& prototype) {
  if (!key.field_prefix || !prototype.IsText()) return std::nullopt;
  const int found = table.FindField(key.field_prefix->field);
  if (found < 0) return std::nullopt;
  const Field& field = table.fields()[static_cast<size_t>(found)];
  if (field.type != 'C') return std::nullopt;
  const size_t length = std::min(key.field_prefix->length, static_cast<size_t>(field.width));
  if (std::string_view(table.blank_record()).substr(field.offset, length) != prototype.Text()) return std::nullopt;
  return RecordSlice{field.offset, length};
}

// Reads the key of every record from the record's bytes, a batch at a
// time, and sets the batch's keys together. Where the table knows which
// records hold the same bytes there, only the first record of each group
// is read, and the others are given its key.
void ReadSlicedKeys(const DbfTable& table, const RecordSlice& slice, Index& index) {
  const uint32_t count = table.record_count();
  if (const std::vector<uint32_t>* groups = table.RecordGroups(slice.offset, slice.length)) {
    std::vector<uint32_t> first_of_group;
    std::string key(slice.length, ' ');
    for (uint32_t recno = 1; recno <= count; ++recno) {
      const uint32_t group = (*groups)[recno - 1];
      if (group >= first_of_group.size()) first_of_group.resize(group + 1, 0);
      if (first_of_group[group] != 0) {
        index.CopyTextKey(recno, first_of_group[group]);
        continue;
      }
      first_of_group[group] = recno;
      table.ReadBytes(recno, slice.offset, slice.length, key.data());
      const std::string_view view(key);
      index.SetTextKeys(recno, std::span<const std::string_view>(&view, 1));
    }
    return;
  }
  std::vector<char> bytes(TextIdMap::kBatch * slice.length);
  std::string_view keys[TextIdMap::kBatch];
  for (uint32_t first = 1; first <= count; first += TextIdMap::kBatch) {
    const uint32_t n = std::min<uint32_t>(TextIdMap::kBatch, count - first + 1);
    for (uint32_t i = 0; i < n; ++i) {
      char* key = bytes.data() + i * slice.length;
      table.ReadBytes(first + i, slice.offset, slice.length, key);
      keys[i] = std::string_view(key, slice.length);
    }
    index.SetTextKeys(first, std::span<const std::string_view>(keys, n));
  }
}

}  // namespace

void Runtime::BuildIndexKeys(WorkArea& area, Index& index) {
  const uint32_t count = area.table->record_count();
  index.Reset(count);
  // The key block reads the selected area's table: its keys are read from
  // the records only where it would have read them.
  if (index.record_slice() && &area == &Area()) {
    ReadSlicedKeys(*area.table, *index.record_slice(), index);
    // Left on the last record, as evaluating the block on each would.
    if (count > 0) {
      area.recno = count;
      area.eof = false;
    }
  } else {
    // The keys are computed one record at a time, but set a batch at a
    // time: their lookups then wait on memory together.
    for (uint32_t recno = 1; recno <= count; ++recno) {
      area.recno = recno;
      area.eof = false;
      index.HoldKey(recno, Eval(index.key_block()));
      if (index.held_keys() == TextIdMap::kBatch) index.SetHeldKeys();
    }
    index.SetHeldKeys();
  }
  index.Sort();
}

// The file was made when the index was built, where a failure to make it is
// reported; writing its entries later passes silently, like the runtime's
// other late writes.
bool Runtime::WriteIndexFile(const Index& index) {
  return WriteOwnFile(index.file_name(), [&index](int fd) {
           return index.WriteFileBytes([fd](const char* bytes, size_t size) { return WriteAllBytes(fd, bytes, size); });
         }) == WriteResult::kWritten;
}

void Runtime::DbCreateIndex(const std::string& file_name, const std::string& key_text, const Block& key) {
  ScopedFrame frame(stack_, Frame{"tables", "DBCREATEINDEX", kPlatformLine});
  if (!RequireTable()) return;
  WorkArea& area = Area();
  CloseIndex(area);
  // The key of the blank record fixes the key's kind and length.
  const uint32_t previous = area.recno;
  const bool previous_eof = area.eof;
  area.GoPhantom();
  const int failures_before = failures_raised_;
  const Value prototype = Eval(key);
  if (failures_raised_ != failures_before || !(prototype.IsText() || prototype.IsNumber())) {
    area.recno = previous;
    area.eof = previous_eof;
    return;
  }
  const std::string path = IndexPath(file_name);
  // The file is made, empty, before any key is computed, so that a file
  // that cannot be made leaves the area without an index.
  if (WriteOwnFile(path, "") != WriteResult::kWritten) {
    Raise(Failure::General(Severity::kIo, 105, CreateErrorText(path, path, errno)));
    area.recno = previous;
    area.eof = previous_eof;
    return;
  }
  auto index = std::make_unique<Index>(path, key_text, key, prototype);
  index->set_record_slice(KeySliceOf(*area.table, key, prototype));
  BuildIndexKeys(area, *index);
  area.index = std::move(index);
  SeekFirstVisibleFrom(area, 0);
}

void Runtime::CloseIndex(WorkArea& area) {
  if (!area.index) return;
  if (area.index->file_pending()) WriteIndexFile(*area.index);
  area.index.reset();
}

void Runtime::ClearIndex() {
  WorkArea& area = Area();
  if (area.has_table()) CloseIndex(area);
}

void Runtime::DbSeek(const Value& key) {
  ScopedFrame frame(stack_, Frame{"tables", "DBSEEK", kPlatformLine});
  WorkArea& area = Area();
  if (!area.has_table()) {
    Raise(Failure::General(Severity::kRunTime, 322, "in work area " + std::to_string(selected_)));
    return;
  }
  area.found = false;
  if (!area.index) {
    if (area.table->record_count() > 0) {
      Raise(Failure::General(Severity::kRunTime, 415, "no active indexes in area " + area.alias));
    }
    area.GoPhantom();
    return;
  }
  const size_t pos = area.index->Seek(key);
  if (pos >= area.index->size()) {
    area.GoPhantom();
    return;
  }
  SeekFirstVisibleFrom(area, pos);
  // A filter may have hidden the match: what counts is the visible record.
  area.found = !area.eof && area.index->Matches(area.IndexPosition(), key);
  if (!area.found) area.GoPhantom();
}

bool Runtime::Found() { return Area().has_table() && Area().found; }

}  // namespace tables
