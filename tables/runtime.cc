/*
 * Keeps a run's frames, its names and its failure path. A name reads as a field of the selected
 * table before a private variable. Raise counts every failure, shows only those that are due, and
 * runs the error box under a nesting limit. Abort, and every fatal failure, goes through Shutdown
 * to close each area and the alternate file before the process exits. Running out of memory takes
 * that path too, or exits at once when it happens again.
 */
#include "tables/runtime.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "tables/error_messages.h"
#include "tables/failure_report.h"
#include "tables/file_errors.h"
#include "tables/file_io.h"
#include "tables/own_files.h"
#include "tables/plain_paths.h"
#include "tables/text_functions.h"

namespace tables {
namespace {

constexpr int kOutOfMemory = 950;

}  // namespace

int TakePlatformSwitches(int argc, char** argv) {
  int next = 1;
  // Only a leading run of the switch is taken. For `prog --plain-paths x --plain-paths` the result
  // is 2, and the later switch belongs to the routine.
  for (; next < argc && std::string_view(argv[next]) == "--plain-paths"; ++next) SetPlainPathsOnly(true);
  return next;
}

// One slot more than the areas, so that area n is areas_[n] for n from 1 to kWorkAreaCount.
Runtime::Runtime(Console& console) : console_(console), areas_(kWorkAreaCount + 1) {}

Runtime::~Runtime() { Shutdown(); }

void Runtime::EnterRoutine(std::string_view module, std::string_view routine, int line) {
  stack_.Push(Frame{module, routine, line});
}

void Runtime::LeaveRoutine() { stack_.Pop(); }

void Runtime::SetLine(int line) { stack_.SetLine(line); }

Value Runtime::Get(std::string_view name) {
  WorkArea& area = Area();
  if (area.has_table()) {
    const int field = area.table->FindField(name);
    if (field >= 0) return area.table->GetField(area.recno, static_cast<size_t>(field));
  }
  if (const Value* value = memvars_.Find(name)) return *value;
  // Below the report threshold: the name reads as nil without a report.
  Raise(Failure::General(Severity::kRunTime, 1003, UpperAscii(name)));
  return Value();
}

std::optional<std::string_view> Runtime::FieldText(std::string_view name) {
  WorkArea& area = Area();
  // With plain paths only, every name is left to Get and so is read through its copying route.
  if (!area.has_table() || PlainPathsOnly()) return std::nullopt;
  const int field = area.table->FindField(name);
  if (field < 0) return std::nullopt;
  return area.table->TextFieldView(area.recno, static_cast<size_t>(field));
}

void Runtime::Set(std::string_view name, Value value) { memvars_.Assign(name, std::move(value)); }

Value Runtime::Eval(const Block& block) {
  // The block's frame stays pushed while it runs, so a failure inside it reports the block's
  // place.
  ScopedFrame frame(stack_, Frame{block.module, block.name, block.line});
  return block.expression(*this);
}

void Runtime::Raise(const Failure& failure) {
  // Counted before the check, so failures that are not shown count too. DbCreateIndex compares
  // this count before and after evaluating a key.
  ++failures_raised_;
  // Driver failures are shown except code 902; others are shown when their message's level reaches
  // kReportThreshold.
  const bool shown = failure.source == FailureSource::kDriver
                         ? failure.code != 902
                         : LookUpErrorMessage(failure.code).level >= kReportThreshold;
  if (!shown) return;
  // A report raised while kMaxNestedFailures boxes are open ends the process with exit code 3,
  // without Shutdown, with only the console restored.
  if (nesting_ >= kMaxNestedFailures) {
    console_.Restore();
    std::_Exit(kExitNestedFailures);
  }
  ++nesting_;
  // Lines are written to the alternate file in large blocks; while a report
  // waits, and whatever the user then chooses, the file holds them all.
  output_.Flush();
  const std::string report = BuildReport(failure, stack_.Place());
  const bool fatal = failure.severity == Severity::kFatal;
  const BoxChoice choice = RunErrorBox(console_, *this, report, fatal);
  --nesting_;
  // A fatal failure leaves nothing to go on with, whatever the box gave back.
  if (choice == BoxChoice::kAbort || fatal) Abort();
}

void Runtime::RanOutOfMemory() {
  const Frame* place = stack_.Place();
  std::string text = "memory ran out";
  if (place != nullptr) text += " in the step at line " + std::to_string(place->line);
  Raise(Failure::General(Severity::kFatal, kOutOfMemory, text));
  Abort();
}

void Runtime::RanOutOfMemoryAgain() {
  // std::_Exit runs no destructors or exit handlers, so no table is closed and no file is written
  // out.
  console_.Restore();
  std::_Exit(kExitNestedFailures);
}

void Runtime::ReportMemoryRanOut() {
  // The guard's reserve is given back before the report is raised.
  memory_guard_.GiveBackReserve();
  Runtime::RanOutOfMemory();
}

void Runtime::Abort() {
  Shutdown();
  std::exit(kExitAborted);
}

void Runtime::Shutdown() {
  for (WorkArea& area : areas_) CloseArea(area);
  output_.CloseAlternateFile();
  console_.Restore();
}

std::string Runtime::CallStackText() {
  std::string text;
  for (const Frame& frame : stack_.Innermost()) {
    text += "Called from " + UpperAscii(frame.routine);
    text += frame.line >= 0 ? "(" + std::to_string(frame.line) + ")" : " (platform)";
    text += "\n";
  }
  return text;
}

std::string Runtime::DebugText() {
  std::string text = CallStackText();
  for (int n = 1; n <= kWorkAreaCount; ++n) {
    WorkArea& area = areas_[n];
    // Areas 1 and 2 are listed even when empty; higher ones only when they hold a table.
    if (!area.has_table() && n > 2) continue;
    text += "Work area " + std::to_string(n) + (n == selected_ ? " (selected)" : "") + ": ";
    if (!area.has_table()) {
      text += "no table\n";
      continue;
    }
    text += area.table->path() + ", record " + std::to_string(area.recno) + " of " +
            std::to_string(area.table->record_count()) + (area.eof ? ", end of file" : "");
    if (area.index) text += ", index " + area.index->file_name() + " on \"" + area.index->key_text() + "\"";
    if (area.filter) text += ", filter \"" + area.filter_text + "\"";
    text += "\n";
  }
  for (const auto& [name, value] : memvars_.all()) {
    text += "Variable " + name + ": ";
    if (value.IsText()) {
      // Shown on the console: a line feed in the value must not start a line.
      text += "\"" + VisibleText(value.Text()) + "\"";
    } else if (value.IsNumber()) {
      text += Trim(value).Text();
    } else if (value.IsLogical()) {
      text += value.Logical() ? ".T." : ".F.";
    } else {
      text += std::string(1, value.KindLetter());
    }
    text += "\n";
  }
  return text;
}

void Runtime::Print(const std::string& report, const std::string& call_stack,
                    const std::string& screen) {
  std::string text;
  // Each ';' of the report starts a new line in the printed text.
  for (char c : report) text += c == ';' ? '\n' : c;
  text += "\n" + call_stack + "\n" + screen + "\n";
  // Added to what the file holds; a text that cannot be written is lost.
  const WriteResult result =
      AppendToOwnFile(kPrinterFile, [&text](int fd) { return WriteAllBytes(fd, text.data(), text.size()); });
  // Only a printer file that cannot be created is reported, as error 105.
  if (result == WriteResult::kNotCreated) {
    Raise(Failure::General(Severity::kIo, 105, CreateErrorText(kPrinterFile, kPrinterFile, errno)));
  }
}

}  // namespace tables
