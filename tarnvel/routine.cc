#include "tarnvel/routine.h"

namespace tarnvel {

void Tarnvel(tables::Runtime& rt) {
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
