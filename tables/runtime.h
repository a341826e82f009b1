// The table runtime that the routine runs on: numbered work areas holding
// tables, indexes, filters and the delimited import; private variables and
// the rule that a name means a field of the selected table before a
// variable; call frames; line output and file services; and the failure
// reports with the run-time error box, whose Abort ends the process.
#ifndef TABLES_RUNTIME_H_
#define TABLES_RUNTIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/block.h"
#include "tables/call_stack.h"
#include "tables/console.h"
#include "tables/error_box.h"
#include "tables/failure.h"
#include "tables/memory_guard.h"
#include "tables/memvars.h"
#include "tables/text_output.h"
#include "tables/trimmed_value_counts.h"
#include "tables/value.h"
#include "tables/work_area.h"

namespace tables {

inline constexpr int kExitAborted = 2;
inline constexpr int kExitNestedFailures = 3;
inline constexpr int kMaxNestedFailures = 5;
inline constexpr int kWorkAreaCount = 16;
inline constexpr char kPrinterFile[] = "tarnvel.prn";

// Takes the platform's own switches from the front of the command line
// (argv[1] on) and gives the position of the first argument that is not
// one of them: it and those after it are the main routine's. The one switch
// is "--plain-paths", for tests: every fast path off (plain_paths.h).
int TakePlatformSwitches(int argc, char** argv);

class Runtime : public FailureSink, private BoxServices, private MemoryExhaustion {
 public:
  explicit Runtime(Console& console);
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // --- Routines, frames and names ------------------------------------------
  // REQUIRES: the names outlive the routine's frame (literals).
  void EnterRoutine(std::string_view module, std::string_view routine, int line);
  void LeaveRoutine();
  // The current line of the innermost routine frame.
  void SetLine(int line);

  // A name means the field of that name in the selected area's table
  // (matched without regard to case) when it has one, else the private
  // variable. A name that is neither reads as nil.
  Value Get(std::string_view name);
  // Get without a copy, for a name that means a field whose value is its
  // bytes (a character field): those bytes in the current record, valid
  // until the area's table is next read or changed. Nullopt for every other
  // name, and for every name with plain paths only; Get reads those.
  std::optional<std::string_view> FieldText(std::string_view name);
  // Assignment to a plain name always goes to the private variable.
  void Set(std::string_view name, Value value);
  void ReleaseMemvars() { memvars_.ReleaseAll(); }

  // Evaluates a block under its own frame.
  Value Eval(const Block& block);

  // --- Failures --------------------------------------------------------------
  // Shows the report when it is due and waits for the user's choice; returns
  // when the run may go on. Abort ends the process with exit code 2 after
  // closing every table and writing out every file; so does every fatal
  // failure, whose box offers no way on.
  void Raise(const Failure& failure) override;
  // Number of failures raised so far, shown or not.
  int failures_raised() const { return failures_raised_; }

  // The end of the run: every table closed, every file written out, the
  // console handed back.
  void Shutdown();

  // --- Work areas and tables -------------------------------------------------
  void DbSelectArea(std::string_view area);
  int selected_area() const { return selected_; }
  void DbUseArea(const std::string& name);
  void DbCloseAll();
  // Without `structure` (empty) the new table is an empty structure table.
  void DbCreate(const std::string& name, const std::string& structure);
  void DbCopyStructExtended(const std::string& name);
  void DbAppend();
  Value FieldGet(std::string_view name);
  void FieldPut(std::string_view name, const Value& value);
  void DbAppFrom(const std::string& source);
  void AppendDelimited(const std::string& file_name);

  void DbGoTop();
  void DbSkip();
  void DbGoto(uint32_t recno);
  bool Eof();
  uint32_t RecNo();
  uint32_t RecCount();
  void DbDelete();
  void DbPack();

  void DbCreateIndex(const std::string& file_name, const std::string& key_text, const Block& key);
  void ClearIndex();
  void DbSeek(const Value& key);
  bool Found();
  void SetFilter(const Block& condition, const std::string& text);
  void ClearFilter();
  void DbEval(const Block& block, const Block* condition);
  // The number of records of the selected table whose `field` without its
  // trailing blanks (trim) is exactly `value`: every record, those marked
  // deleted or hidden by a filter included. It stands for a dbeval that
  // counts under the condition trim(field) == value, whose block is named
  // by `condition`: it reports what that condition would, in its frame.
  // Moves nothing. The values of a field of the table are counted once and
  // kept for as long as nothing changes them: a store into the field, a
  // record added or removed, another table in the area.
  uint32_t CountTrimmedMatches(std::string_view field, const Value& value, const Frame& condition);
  // Whether the current record's `field` without its trailing blanks is
  // exactly `value`: trim(field) == value, with its reports. Over a field
  // whose values are counted, a lookup among them; a walk that compares
  // each record it reaches then need not read the records.
  bool TrimmedFieldEquals(std::string_view field, const Value& value);

  // --- Line output and files -------------------------------------------------
  TextOutput& output() { return output_; }
  void SetAlternateFile(const std::string& name) { output_.SetAlternateFile(name, *this); }

 private:
  // BoxServices
  std::string CallStackText() override;
  std::string DebugText() override;
  void Print(const std::string& report, const std::string& call_stack,
             const std::string& screen) override;

  // MemoryExhaustion: running out of memory is fatal error 950 at the
  // running step; running out again while it is reported or the tables are
  // closed ends the process at once, as too many nested failures do.
  [[noreturn]] void RanOutOfMemory() override;
  [[noreturn]] void RanOutOfMemoryAgain() override;
  // For running out of memory on another thread, handed over to this one.
  [[noreturn]] void ReportMemoryRanOut();

  WorkArea& Area() { return areas_[selected_]; }
  // Reports 322 for the selected area when it holds no table; true when the
  // operation may go on.
  bool RequireTable();
  int FreeArea() const;
  void CloseArea(WorkArea& area);
  bool OpenInArea(WorkArea& area, const std::string& name, ShareMode mode);
  bool CreateInArea(int area, const std::string& name, const std::string& structure);
  bool ReplaceExisting(const std::string& name, const std::string& path);
  bool Visible(WorkArea& area, uint32_t recno);
  void SeekFirstVisibleFrom(WorkArea& area, size_t position_or_recno);
  void BuildIndexKeys(WorkArea& area, Index& index);
  bool WriteIndexFile(const Index& index);
  // Writes the index's entries when its file lacks them, then drops it.
  void CloseIndex(WorkArea& area);
  // After a store into the current record: into field `changed`, or into
  // any fields when null.
  void RekeyCurrentRecord(WorkArea& area, const Field* changed = nullptr);
  [[noreturn]] void Abort();

  Console& console_;
  CallStack stack_;
  Memvars memvars_;
  TextOutput output_;
  std::vector<WorkArea> areas_;
  int selected_ = 1;
  int failures_raised_ = 0;
  int nesting_ = 0;
  std::string key_bytes_;  // a key read from a record, on its way into the index
  TrimmedValueCounts trimmed_counts_;  // of the field counted last
  // Made last, so that a report of running out finds the rest in place.
  MemoryGuard memory_guard_{*this};
};

}  // namespace tables

#endif  // TABLES_RUNTIME_H_
