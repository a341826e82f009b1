// The run-time error box: shows a failure report on the console and waits
// for the user's choice. Abort ends the run; Ignore, once confirmed, lets it
// go on; Callstack, Debug and Print show or print more and return to the box.
#ifndef TABLES_ERROR_BOX_H_
#define TABLES_ERROR_BOX_H_

#include <string>
#include <string_view>

#include "tables/console.h"

namespace tables {

enum class BoxChoice { kAbort, kIgnore };

// What the box asks of the runtime.
class BoxServices {
 public:
  virtual ~BoxServices() = default;
  // The running routines and blocks with their lines, innermost first, one
  // per line.
  virtual std::string CallStackText() = 0;
  // That list and what each work area holds.
  virtual std::string DebugText() = 0;
  // Writes the report, the call stack and the copy of the screen (the box
  // and its choices line as drawn) to the printer output; may raise a
  // nested failure, which shows its own box.
  virtual void Print(const std::string& report, const std::string& call_stack,
                     const std::string& screen) = 0;
};

// `text` as the console shows it: every control byte (below 0x20, and 0x7F)
// in caret notation, '^' and the byte XOR 0x40 ("^[" for ESC, "^?" for DEL),
// so that no value from the data steers the terminal.
std::string VisibleText(std::string_view text);

// `report` holds the box's lines separated by ";". A fatal failure offers
// neither Ignore nor Debug. The end of input answers Abort, so a run that no
// one answers never hangs. The terminal is handed back before returning.
BoxChoice RunErrorBox(Console& console, BoxServices& services, const std::string& report,
                      bool fatal);

}  // namespace tables

#endif  // TABLES_ERROR_BOX_H_
