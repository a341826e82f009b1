// The console on which the run-time error box is drawn and from which its
// keys come. The standard one draws on standard error and reads standard
// input: single keys in raw mode from a terminal, one key a byte otherwise.
#ifndef TABLES_CONSOLE_H_
#define TABLES_CONSOLE_H_

#include <memory>
#include <string_view>

namespace tables {

struct Key {
  enum class Kind { kChar, kLeft, kRight, kEnter, kEscape, kEndOfInput } kind = Kind::kEndOfInput;
  char ch = 0;  // kChar only
};

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view text) = 0;  // to the user's screen
  // Blocks until a key comes; kEndOfInput, from then on, when none can come.
  virtual Key ReadKey() = 0;
  // Hands the terminal back in the state it had; idempotent. A later
  // ReadKey takes it over again.
  virtual void Restore() = 0;
  virtual bool interactive() const = 0;  // keys come from a terminal
};

// Draws on standard error, reads keys from standard input.
std::unique_ptr<Console> NewStandardConsole();

// The same over the given descriptors, which the console does not close.
std::unique_ptr<Console> NewFdConsole(int in_fd, int out_fd);

}  // namespace tables

#endif  // TABLES_CONSOLE_H_
