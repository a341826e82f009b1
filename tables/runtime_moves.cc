// Moving through a table in its controlling order, filters, evaluation of
// blocks over records, deletion and packing.
#include "tables/plain_paths.h"
#include "tables/runtime.h"

namespace tables {
namespace {

// How far ahead a walk along an index asks for the records it will reach:
// enough steps to cover the wait on memory.
constexpr size_t kWalkLookAhead = 16;

}  // namespace

bool Runtime::Visible(WorkArea& area, uint32_t recno) {
  if (!area.filter) return true;
  area.recno = recno;
  area.eof = false;
  const Value pass = Eval(*area.filter);
  return pass.IsLogical() && pass.Logical();
}

// Positions on the first visible record at or after `start` in the
// controlling order (a position in the index, or a record number), or at end
// of file.
void Runtime::SeekFirstVisibleFrom(WorkArea& area, size_t start) {
  const uint32_t count = area.table->record_count();
  if (area.index) {
    for (size_t pos = start; pos < area.index->size(); ++pos) {
      const uint32_t recno = area.index->RecordAt(pos);
      if (Visible(area, recno)) {
        area.recno = recno;
        area.eof = false;
        area.index_position = pos;
        // Records follow one another in index order at scattered places in
        // memory: what a walk will reach a few steps on is fetched now.
        if (pos + kWalkLookAhead < area.index->size() && !PlainPathsOnly()) {
          area.table->Prefetch(area.index->RecordAt(pos + kWalkLookAhead));
        }
        return;
      }
    }
  } else {
    for (size_t recno = start; recno >= 1 && recno <= count; ++recno) {
      if (Visible(area, static_cast<uint32_t>(recno))) {
        area.recno = static_cast<uint32_t>(recno);
        area.eof = false;
        return;
      }
    }
  }
  area.GoPhantom();
}

void Runtime::DbGoTop() {
  ScopedFrame frame(stack_, Frame{"tables", "DBGOTOP", kPlatformLine});
  if (!RequireTable()) return;
  SeekFirstVisibleFrom(Area(), Area().index ? 0 : 1);
}

void Runtime::DbSkip() {
  ScopedFrame frame(stack_, Frame{"tables", "DBSKIP", kPlatformLine});
  if (!RequireTable()) return;
  WorkArea& area = Area();
  if (area.eof || area.recno > area.table->record_count()) {
    area.GoPhantom();
    return;
  }
  SeekFirstVisibleFrom(area, area.index ? area.IndexPosition() + 1 : area.recno + 1);
}

void Runtime::DbGoto(uint32_t recno) {
  ScopedFrame frame(stack_, Frame{"tables", "DBGOTO", kPlatformLine});
  if (!RequireTable()) return;
  WorkArea& area = Area();
  if (recno >= 1 && recno <= area.table->record_count()) {
    area.recno = recno;
    area.eof = false;
  } else {
    area.GoPhantom();
  }
}

bool Runtime::Eof() { return !Area().has_table() || Area().eof; }

uint32_t Runtime::RecNo() { return Area().has_table() ? Area().recno : 0; }

uint32_t Runtime::RecCount() { return Area().has_table() ? Area().table->record_count() : 0; }

void Runtime::DbDelete() {
  ScopedFrame frame(stack_, Frame{"tables", "DBDELETE", kPlatformLine});
  if (!RequireTable()) return;
  WorkArea& area = Area();
  if (!area.eof) area.table->SetDeleted(area.recno, true);
}

void Runtime::DbPack() {
  ScopedFrame frame(stack_, Frame{"tables", "__DBPACK", kPlatformLine});
  if (!RequireTable()) return;
  WorkArea& area = Area();
  if (!area.table->Pack()) {
    Raise(Failure::Driver(Severity::kIo, 1011, "Pack()", "write error for '" + area.table->path() + "'"));
  }
  if (area.index) BuildIndexKeys(area, *area.index);
  SeekFirstVisibleFrom(area, area.index ? 0 : 1);
}

void Runtime::SetFilter(const Block& condition, const std::string& text) {
  ScopedFrame frame(stack_, Frame{"tables", "DBSETFILTER", kPlatformLine});
  WorkArea& area = Area();
  if (!area.has_table()) return;
  area.filter = condition;
  area.filter_text = text;
  if (!area.eof) Eval(condition);  // checked once on the current record
}

void Runtime::ClearFilter() {
  WorkArea& area = Area();
  if (!area.has_table()) return;
  area.filter.reset();
  area.filter_text.clear();
}

void Runtime::DbEval(const Block& block, const Block* condition) {
  ScopedFrame frame(stack_, Frame{"tables", "DBEVAL", kPlatformLine});
  if (!RequireTable()) return;
  WorkArea& area = Area();
  SeekFirstVisibleFrom(area, area.index ? 0 : 1);
  while (!area.eof) {
    const uint32_t recno = area.recno;
    bool take = true;
    if (condition != nullptr) {
      const Value pass = Eval(*condition);
      take = pass.IsLogical() && pass.Logical();
    }
    if (take) Eval(block);
    area.recno = recno;
    SeekFirstVisibleFrom(area, area.index ? area.IndexPosition() + 1 : recno + 1);
  }
}

}  // namespace tables
