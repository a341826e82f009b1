// The line-output channel: every output line is one line-feed byte followed
// by the line's text, drawn on the screen while console output is on and
// written to the alternate file while that is open and switched on.
#ifndef TABLES_TEXT_OUTPUT_H_
#define TABLES_TEXT_OUTPUT_H_

#include <string>
#include <string_view>

#include "tables/failure.h"

namespace tables {

class TextOutput {
 public:
  TextOutput() = default;
  ~TextOutput() { CloseAlternateFile(); }
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  void SetConsole(bool on) { console_on_ = on; }

  // Closes any open alternate file, then opens `name` as a new, empty file
  // in place of any of that name (".txt" added when it has no extension;
  // see own_files.h). An empty name only closes it and switches the
  // alternate output off. A file that cannot be made is I/O error 101 with
  // the text "file '%s'".
  void SetAlternateFile(const std::string& name, FailureSink& sink);

  // Ignored while no alternate file is open.
  void SetAlternate(bool on);

  // Writes one output line: a line feed, then the text's bytes unchanged.
  void QOut(std::string_view text);

  // Writes out what is buffered for the alternate file and closes it.
  void CloseAlternateFile();

  // Writes out what is buffered for the alternate file, so that the file
  // holds every line written so far.
  void Flush() { FlushAlternate(); }

  bool alternate_open() const { return alternate_fd_ >= 0; }

 private:
  void FlushAlternate();

  bool console_on_ = true;
  bool alternate_on_ = false;
  int alternate_fd_ = -1;
  std::string pending_;  // bytes not yet written to the alternate file
  std::string console_line_;  // the line on its way to the screen
};

}  // namespace tables

#endif  // TABLES_TEXT_OUTPUT_H_
