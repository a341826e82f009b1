#include "tarnvel/routine.h"

#include "tables/own_files.h"

namespace tarnvel {

void Tarnvel(tables::Runtime& rt) {
  // A run stopped half-way may have left partial files beside any of the
  // files the routine writes ("analyze" takes the reference table's fields,
  // memo fields among them, with their companion files).
  tables::RemoveLeftoverPartials({"temp.dbf", "downld.dbf", "analyze.dbf", "analyze.dbt", "analyze.dbv", "jn1.idx",
                                  "jn2.idx", "cntind.idx", "map2.txt", "map.htm", tables::kPrinterFile});
  rt.EnterRoutine(kModule, kRoutine, 3);
  BuildDownloadTable(rt);
  ImportExport(rt);
  BuildAnalyzeTable(rt);
  CountJournals(rt);
  TransferCounts(rt);
  WriteJournalCircles(rt);
  RankJournals(rt);
  WriteLabelsAndEnd(rt);
  CloseDown(rt);
  rt.SetLine(152);
  rt.LeaveRoutine();
}

void CloseDown(tables::Runtime& rt) {
  rt.SetLine(151);
  rt.DbCloseAll();
  // The run has no screen format and no pending screen input to clear.
  rt.ReleaseMemvars();
  rt.Set("getlist", tables::Value(tables::Array{}));
  rt.output().SetAlternate(false);
  rt.SetAlternateFile("");
}

}  // namespace tarnvel
