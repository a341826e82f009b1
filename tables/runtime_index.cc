// Building, clearing and seeking indexes.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "tables/file_errors.h"
#include "tables/file_io.h"
#include "tables/own_files.h"
#include "tables/plain_paths.h"
#include "tables/runtime.h"

namespace tables {
namespace {

std::string IndexPath(const std::string& name) { return WithDefaultExtension(name, ".idx"); }

// Where a record holds its key, when the key block is the first bytes of a
// field and that field is a character field: the block then reads the field
// and cuts it, which cannot fail, so the record's bytes there are the
// block's value.
std::optional<RecordSlice> KeySliceOf(const DbfTable& table, const Block& key) {
  if (!key.field_prefix()) return std::nullopt;
  const int found = table.FindField(key.field_prefix()->field);
  if (found < 0) return std::nullopt;
  const Field& field = table.fields()[static_cast<size_t>(found)];
  if (field.type != 'C') return std::nullopt;
  return RecordSlice{field.offset, std::min(key.field_prefix()->length, static_cast<size_t>(field.width))};
}

// Reads the key of every record from the record's bytes.
void ReadSlicedKeys(const DbfTable& table, const RecordSlice& slice, Index& index) {
  const uint32_t count = table.record_count();
  std::string key(slice.length, ' ');
  for (uint32_t recno = 1; recno <= count; ++recno) {
    table.ReadBytes(recno, slice.offset, slice.length, key.data());
    index.SetTextKey(recno, key);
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
    for (uint32_t recno = 1; recno <= count; ++recno) {
      area.recno = recno;
      area.eof = false;
      index.SetKey(recno, Eval(index.key_block()));
    }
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
  // Without a slice, every key, as built and as changed, is the block's.
  if (!PlainPathsOnly()) index->set_record_slice(KeySliceOf(*area.table, key));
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
