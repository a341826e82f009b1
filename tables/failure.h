// A failure met by the platform, before it is turned into a report. Two
// sources build their descriptions differently: the general error routine
// (file, work-area, text and number operations) and the table driver
// (creating, opening, reading and writing tables and index files, storing
// values into fields).
#ifndef TABLES_FAILURE_H_
#define TABLES_FAILURE_H_

#include <string>

namespace tables {

// The failure's severity, which names its kind in the report.
enum class Severity { kIo = 1, kRunTime = 2, kInternal = 3, kFatal = 4 };

enum class FailureSource { kGeneral, kDriver };

struct Failure {
  Severity severity = Severity::kRunTime;
  int code = 0;
  FailureSource source = FailureSource::kGeneral;
  std::string operation;  // table driver only, such as "FieldPut()"
  std::string text;       // the failure's own text; ";" starts a new line
  int subcode = 0;
  std::string subsystem;  // shown only with a subcode other than 0

  static Failure General(Severity severity, int code, std::string text) {
    Failure f;
    f.severity = severity;
    f.code = code;
    f.text = std::move(text);
    return f;
  }
  static Failure Driver(Severity severity, int code, std::string operation, std::string text) {
    Failure f;
    f.severity = severity;
    f.code = code;
    f.source = FailureSource::kDriver;
    f.operation = std::move(operation);
    f.text = std::move(text);
    return f;
  }
};

// Where the platform hands its failures. Raise returns when the run may go
// on (the failure passed silently, or the user chose to ignore it); it does
// not return when the user aborts the run.
class FailureSink {
 public:
  virtual ~FailureSink() = default;
  virtual void Raise(const Failure& failure) = 0;
};

}  // namespace tables

#endif  // TABLES_FAILURE_H_
