// The main routine `tarnvel`: one linear pass of numbered steps that builds
// the work tables, imports the export, counts its lines per journal, carries
// the counts onto the reference journals, ranks them and writes the page.
// Before each step its source line becomes the routine's current line, so a
// failure report names the step that met it.
#ifndef TARNVEL_ROUTINE_H_
#define TARNVEL_ROUTINE_H_

#include "tables/runtime.h"

namespace tarnvel {

inline constexpr char kModule[] = "tarnvel";
inline constexpr char kRoutine[] = "tarnvel";

// Runs the whole routine, from its frame's opening at line 3 to the return
// at line 152.
void Tarnvel(tables::Runtime& rt);

// The phases, in the order the routine runs them.
void BuildDownloadTable(tables::Runtime& rt);   // lines 3 to 19
void ImportExport(tables::Runtime& rt);         // lines 20 to 24
void BuildAnalyzeTable(tables::Runtime& rt);    // lines 26 to 41
void CountJournals(tables::Runtime& rt);        // lines 42 to 58
void TransferCounts(tables::Runtime& rt);       // lines 60 to 71
void WriteJournalCircles(tables::Runtime& rt);  // lines 74 to 99
void RankJournals(tables::Runtime& rt);         // lines 102 to 113
void WriteLabelsAndEnd(tables::Runtime& rt);    // lines 115 to 149
void CloseDown(tables::Runtime& rt);            // line 151

}  // namespace tarnvel

#endif  // TARNVEL_ROUTINE_H_
