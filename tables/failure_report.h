// Builds the text of a failure report: one text in which every ";" starts a
// new line of the error box. The first line names the kind, the code and the
// place; the description follows.
#ifndef TABLES_FAILURE_REPORT_H_
#define TABLES_FAILURE_REPORT_H_

#include <string>
#include <string_view>

#include "tables/call_stack.h"
#include "tables/failure.h"

namespace tables {

// "Run-time", "I/O", "Fatal" or "Internal".
std::string_view KindName(Severity severity);

// The place of the failure: for the table driver "tarnvel, module TARNVEL
// line 20", for the general error routine "TARNVEL(20)". `place` may be null
// (no routine running), which gives an empty place.
std::string PlaceText(FailureSource source, const Frame* place);

// The general error routine's rule for long lines: line feeds become ";";
// a line over 76 characters with a comma before its last character is broken
// after every comma; a line still over 76 characters becomes its first 56,
// " ... " and its last 15.
std::string FoldLongLines(std::string_view text);

std::string BuildReport(const Failure& failure, const Frame* place);

}  // namespace tables

#endif  // TABLES_FAILURE_REPORT_H_
