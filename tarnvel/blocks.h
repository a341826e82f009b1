// The evaluation blocks that the routine hands to the table runtime. Each
// reaches fields and private variables by name only and runs under its own
// frame, named after its number within its line and its line.
#ifndef TARNVEL_BLOCKS_H_
#define TARNVEL_BLOCKS_H_

#include "tables/block.h"
#include "tables/call_stack.h"

namespace tarnvel {

const tables::Block& AnalyzeKeyBlock();      // cb_1_42_21: substr(jn,1,100)
const tables::Block& DownloadKeyBlock();     // cb_1_45_21: substr(jn,1,100)
const tables::Block& HasCountBlock();        // cb_1_102_21: count > 0
const tables::Block& NegatedCountBlock();    // cb_1_104_21: -count
const tables::Block& RankCountStepBlock();   // cb_1_105_21: vreccount := vreccount + 1

// The count at line 49, a dbeval of `cb_1_49_21` (vcount := vcount + 1)
// under the condition `cb_2_49_21` (trim(jn) == vjn), is the runtime's count
// of records by a trimmed field; what the condition would report, it
// reports in this frame.
const tables::Frame& CountConditionFrame();

inline constexpr char kJournalKeyText[] = "substr(jn,1,100)";
inline constexpr char kHasCountText[] = "count >0";
inline constexpr char kNegatedCountText[] = " -count";

}  // namespace tarnvel

#endif  // TARNVEL_BLOCKS_H_
