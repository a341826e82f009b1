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
// runs (it only marks records and writes `count`), so one walk that tallies
// every trimmed name gives each journal's count by lookup, with the same
// result.
class NameTally {
 public:
  // The number of records whose trimmed `jn` is exactly `name`; the first
  // call reads every record's name once, in record order, under the frame of
  // the condition block that the count stands for.
  double CountOf(tables::Runtime& rt, const std::string& name) {
    if (!built_) {
      built_ = true;
      // The pass reads `jn` as the count's condition block would, under its name.
      const tables::Block tally{kModule, "cb_2_49_21", 49, [this](tables::Runtime& r) {
                                  const Value trimmed = tables::Trim(r.Get("jn"));
                                  const uint32_t id = names_.IdOf(trimmed.Text());
                                  if (id == counts_.size()) counts_.push_back(0);
                                  ++counts_[id];
                                  return Value(true);
                                }};
      rt.ScanAllRecords(tally);
    }
    const uint32_t id = names_.Find(name);
    return id == tables::TextIdMap::kAbsent ? 0 : static_cast<double>(counts_[id]);
  }

 private:
  bool built_ = false;
  tables::TextIdMap names_;
  std::vector<long long> counts_;  // by the names' ids
};

// `vcount` := 0, then the count of the records that carry `vjn`.
void CountRecordsNamedLikeVjn(tables::Runtime& rt, NameTally& tally) {
  rt.Set("vcount", Value(Number::Integer(0)));
  const Value vjn = rt.Get("vjn");
  if (!vjn.IsText()) return;
  const double n = tally.CountOf(rt, vjn.Text());
  rt.Set("vcount", Value(Number::Integer(n)));
}

bool SameNameAsVjn(tables::Runtime& rt) {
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
    CountRecordsNamedLikeVjn(rt, tally);
    rt.SetLine(50);
    const Value vrecno = rt.Get("vrecno");
    rt.DbGoto(vrecno.IsNumber() ? static_cast<uint32_t>(vrecno.Num().value) : 0);
    rt.SetLine(51);
    rt.FieldPut("count", rt.Get("vcount"));
    rt.SetLine(52);
    rt.DbSkip();
    while (true) {
      rt.SetLine(53);
      if (!SameNameAsVjn(rt) || rt.Eof()) break;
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
