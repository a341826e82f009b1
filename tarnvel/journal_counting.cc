// Counting the export's lines per journal: "downld" walked in the order of
// its index "jn1"; the first record of each run of equal trimmed names gets
// the number of records of the whole table with that name, the rest of the
// run is marked deleted, and the table is packed.
#include <string>
#include <vector>

#include "tables/operators.h"
#include "tables/text_id_map.h"
#include "tables/text_functions.h"
#include "tarnvel/blocks.h"
#include "tarnvel/routine.h"

namespace tarnvel {
namespace {

using tables::Number;
using tables::Value;

// The count at line 49 is the number of records whose trimmed name equals
// `vjn`. Walking the whole table for every journal would take time growing
// with the square of the export; the names do not change while the loop
// runs (it only marks records and writes `count`), so one walk that numbers
// every trimmed name gives each journal's count by lookup, with the same
// result. The numbers also answer line 53: two records carry the same
// trimmed name exactly when they carry the same number.
class NameTally {
 public:
  // The number of records whose trimmed `jn` is exactly `name`; the first
  // call reads every record's name once, in record order, under the frame of
  // the condition block that the count stands for.
  double CountOf(tables::Runtime& rt, const std::string& name) {
    if (!built_) {
      built_ = true;
      // The pass reads `jn` as the count's condition block would, under its name.
      // A character `jn` is read as a view of its bytes, trimmed as Trim
      // trims: no value is made for each of the records.
      const tables::Block tally{kModule, "cb_2_49_21", 49, [this](tables::Runtime& r) {
                                  if (const auto bytes = r.FieldText("jn")) {
                                    held_.Hold(tables::TrimRight(*bytes), r.RecNo());
                                  } else {
                                    held_.Hold(tables::Trim(r.Get("jn")).Text(), r.RecNo());
                                  }
                                  if (held_.size() == tables::TextIdMap::kBatch) CountHeldNames();
                                  return Value(true);
                                }};
      // A record known to hold the same `jn` as an earlier one has its name.
      rt.ScanRecordsByField(tally, "jn", [this](uint32_t recno, uint32_t earlier) {
        if (NameNumberOfRecord(earlier) == kUnknown) CountHeldNames();
        const uint32_t id = NameNumberOfRecord(earlier);
        ++counts_[id];
        NumberRecord(recno, id);
      });
      CountHeldNames();
    }
    const uint32_t id = NameNumber(name);
    return id == kUnknown ? 0 : static_cast<double>(counts_[id]);
  }

  // The number of a trimmed name, or kUnknown when no record carries it.
  uint32_t NameNumber(const std::string& name) const { return names_.Find(name); }

  // The number of the trimmed name of record `recno`, as the tally read it;
  // kUnknown for a record it did not read.
  uint32_t NameNumberOfRecord(uint32_t recno) const {
    const uint32_t* place = NameNumberPlace(recno);
    return place != nullptr ? *place : kUnknown;
  }
  // Where that number is kept; null for a record the tally did not read.
  const uint32_t* NameNumberPlace(uint32_t recno) const {
    return recno >= 1 && recno <= name_of_record_.size() ? &name_of_record_[recno - 1] : nullptr;
  }

  static constexpr uint32_t kUnknown = tables::TextIdMap::kAbsent;

 private:
  // The names read are numbered and counted a batch at a time, in the order
  // they were read: looked up together, their waits on memory overlap.
  void CountHeldNames() {
    held_.Resolve(names_, [this](uint32_t id, uint32_t recno) {
      if (id == counts_.size()) counts_.push_back(0);
      ++counts_[id];
      NumberRecord(recno, id);
    });
  }

  void NumberRecord(uint32_t recno, uint32_t id) {
    if (recno > name_of_record_.size()) name_of_record_.resize(recno, kUnknown);
    name_of_record_[recno - 1] = id;
  }

  bool built_ = false;
  tables::TextIdMap names_;
  std::vector<long long> counts_;          // by the names' numbers
  std::vector<uint32_t> name_of_record_;   // by record number - 1
  tables::HeldKeys held_;                  // names read but not yet counted
};

// `vcount` := 0, then the count of the records that carry `vjn`. Gives the
// number of `vjn` as a name, for line 53.
uint32_t CountRecordsNamedLikeVjn(tables::Runtime& rt, NameTally& tally) {
  rt.Set("vcount", Value(Number::Integer(0)));
  const Value vjn = rt.Get("vjn");
  if (!vjn.IsText()) return NameTally::kUnknown;
  const double n = tally.CountOf(rt, vjn.Text());
  rt.Set("vcount", Value(Number::Integer(n)));
  return tally.NameNumber(vjn.Text());
}

// The current record's trimmed name compared with `vjn`, which has not
// changed since line 47 and whose number is `vjn_number`. A record the tally
// numbered is compared by number: the walk visits records in index order, at
// random places in memory, and reading each name again would cost far more.
// At end of file the blank record is read as it stands.
bool SameNameAsVjn(tables::Runtime& rt, const NameTally& tally, uint32_t vjn_number) {
  const uint32_t* ahead = tally.NameNumberPlace(rt.RecNoAhead(tables::Runtime::kWalkLookAhead));
  if (ahead != nullptr) __builtin_prefetch(ahead);
  const uint32_t current = rt.Eof() ? NameTally::kUnknown : tally.NameNumberOfRecord(rt.RecNo());
  if (current != NameTally::kUnknown) return current == vjn_number;
  return tables::ExactEquals(rt, tables::Trim(rt.Get("jn")), rt.Get("vjn"));
}

}  // namespace

void CountJournals(tables::Runtime& rt) {
  rt.SetLine(42);
  rt.DbCreateIndex("jn2", kJournalKeyText, AnalyzeKeyBlock());
  rt.SetLine(44);
  rt.DbSelectArea("1");
  rt.SetLine(45);
  rt.DbCreateIndex("jn1", kJournalKeyText, DownloadKeyBlock());
  NameTally tally;
  while (true) {
    rt.SetLine(46);
    if (rt.Eof()) break;
    rt.SetLine(47);
    rt.Set("vjn", tables::Trim(rt.Get("jn")));
    rt.SetLine(48);
    rt.Set("vrecno", Value(Number::Integer(rt.RecNo())));
    rt.SetLine(49);
    const uint32_t vjn_number = CountRecordsNamedLikeVjn(rt, tally);
    rt.SetLine(50);
    const Value vrecno = rt.Get("vrecno");
    rt.DbGoto(vrecno.IsNumber() ? static_cast<uint32_t>(vrecno.Num().value) : 0);
    rt.SetLine(51);
    rt.FieldPut("count", rt.Get("vcount"));
    rt.SetLine(52);
    rt.DbSkip();
    while (true) {
      rt.SetLine(53);
      if (!SameNameAsVjn(rt, tally, vjn_number) || rt.Eof()) break;
      rt.SetLine(54);
      rt.DbDelete();
      rt.SetLine(55);
      rt.DbSkip();
    }
  }
  rt.SetLine(58);
  rt.DbPack();
}

}  // namespace tarnvel
