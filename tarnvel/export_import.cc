// The export "scopus.csv" appended to "downld" as delimited text, its first
// record (the heading line) removed.
#include "tarnvel/routine.h"

namespace tarnvel {

void ImportExport(tables::Runtime& rt) {
  rt.SetLine(20);
  rt.AppendDelimited("scopus.csv");
  rt.SetLine(21);
  rt.DbGoTop();
  rt.SetLine(22);
  rt.DbDelete();
  rt.SetLine(23);
  rt.DbPack();
  rt.SetLine(24);
  rt.DbGoTop();
}

}  // namespace tarnvel
