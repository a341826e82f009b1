#include "tables/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace tables {
namespace {

constexpr int kEsc = 0x1B;
// An escape byte with nothing behind it within this time is the Esc key
// itself, not the start of an arrow key's sequence.
constexpr int kLoneEscapeMs = 50;
constexpr int kNoByte = -1;    // end of input or a read error
constexpr int kTimedOut = -2;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// What the exit and signal handlers need to hand a raw terminal back. Only
// one console holds the terminal in raw mode at a time.
int g_raw_fd = -1;
termios g_raw_saved{};
volatile std::sig_atomic_t g_raw_active = 0;
struct sigaction g_previous[kSignalCount];
volatile std::sig_atomic_t g_installed[kSignalCount] = {};

void RestoreRawTerminal() {
  if (!g_raw_active) return;
  g_raw_active = 0;
  tcsetattr(g_raw_fd, TCSANOW, &g_raw_saved);
}

// Hands the terminal back, then lets the signal do what it did before.
void OnSignal(int sig) {
  RestoreRawTerminal();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != sig) continue;
    sigaction(sig, &g_previous[i], nullptr);
    g_installed[i] = 0;
  }
  raise(sig);
}

void InstallExitHandlers() {
  static const bool registered = (std::atexit(RestoreRawTerminal), true);
  (void)registered;
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_installed[i]) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    if (sigaction(kSignals[i], &action, &g_previous[i]) == 0) g_installed[i] = 1;
  }
}

Key Plain(Key::Kind kind) { return Key{kind, 0}; }

class PosixConsole final : public Console {
 public:
  PosixConsole(int in_fd, int out_fd)
      : in_fd_(in_fd), out_fd_(out_fd), terminal_(isatty(in_fd) == 1) {}
  ~PosixConsole() override { Restore(); }

  void Write(std::string_view text) override {
    while (!text.empty()) {
      const ssize_t n = write(out_fd_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      // Nowhere to draw (EPIPE: nobody reads the screen); the keys still
      // decide.
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  }

  Key ReadKey() override {
    if (ended_) return Plain(Key::Kind::kEndOfInput);
    const Key key = terminal_ ? ReadTerminalKey() : ReadByteKey();
    ended_ = key.kind == Key::Kind::kEndOfInput;
    return key;
  }

  void Restore() override {
    if (!raw_) return;
    raw_ = false;
    if (g_raw_fd == in_fd_) g_raw_active = 0;
    tcsetattr(in_fd_, TCSANOW, &saved_);
  }

  bool interactive() const override { return terminal_; }

 private:
  // A byte, kNoByte, or kTimedOut when `timeout_ms` (if not negative) passed.
  int ReadByte(int timeout_ms) {
    if (pending_ >= 0) return std::exchange(pending_, -1);
    if (timeout_ms >= 0) {
      pollfd p{in_fd_, POLLIN, 0};
      int ready;
      do ready = poll(&p, 1, timeout_ms);
      while (ready < 0 && errno == EINTR);
      if (ready == 0) return kTimedOut;
      if (ready < 0) return kNoByte;
    }
    unsigned char c;
    while (true) {
      const ssize_t n = read(in_fd_, &c, 1);
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) continue;
      return kNoByte;
    }
  }

  // Input that is no terminal: one key a byte, line ends and blanks skipped
  // so that a script may put its answers on lines.
  Key ReadByteKey() {
    while (true) {
      const int b = ReadByte(-1);
      switch (b) {
        case kNoByte: return Plain(Key::Kind::kEndOfInput);
        case '\r': case '\n': case ' ': case '\t': continue;
        case kEsc: return Plain(Key::Kind::kEscape);
        default: return Key{Key::Kind::kChar, static_cast<char>(b)};
      }
    }
  }

  Key ReadTerminalKey() {
    EnterRawMode();
    while (true) {
      const int b = ReadByte(-1);
      if (b == kNoByte) return Plain(Key::Kind::kEndOfInput);
      if (b == '\r' || b == '\n') return Plain(Key::Kind::kEnter);
      if (b != kEsc) return Key{Key::Kind::kChar, static_cast<char>(b)};
      const int next = ReadByte(kLoneEscapeMs);
      if (next == '[' || next == 'O') {
        Key arrow;
        if (ReadSequenceEnd(arrow)) return arrow;
        continue;  // some other function key: not ours
      }
      if (next >= 0) pending_ = next;  // Esc typed just before another key
      return Plain(Key::Kind::kEscape);
    }
  }

  // After ESC [ or ESC O: skips parameter bytes up to the final byte, which
  // names the key. True for the left and right arrows.
  bool ReadSequenceEnd(Key& key) {
    while (true) {
      const int b = ReadByte(kLoneEscapeMs);
      if (b < 0) return false;
      if (b >= 0x20 && b <= 0x3F) continue;
      if (b == 'C') key = Plain(Key::Kind::kRight);
      if (b == 'D') key = Plain(Key::Kind::kLeft);
      return b == 'C' || b == 'D';
    }
  }

  // Single keys without echo; Ctrl-C still raises its signal, whose handler
  // hands the terminal back before the process ends.
  void EnterRawMode() {
    if (raw_ || tcgetattr(in_fd_, &saved_) != 0) return;
    g_raw_active = 0;
    g_raw_fd = in_fd_;
    g_raw_saved = saved_;
    g_raw_active = 1;
    InstallExitHandlers();
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(in_fd_, TCSANOW, &raw) == 0;
    if (!raw_) g_raw_active = 0;
  }

  const int in_fd_;
  const int out_fd_;
  const bool terminal_;
  bool raw_ = false;
  bool ended_ = false;
  int pending_ = -1;  // a byte read ahead after a lone Esc
  termios saved_{};
};

}  // namespace

std::unique_ptr<Console> NewFdConsole(int in_fd, int out_fd) {
  return std::make_unique<PosixConsole>(in_fd, out_fd);
}

std::unique_ptr<Console> NewStandardConsole() {
  return NewFdConsole(STDIN_FILENO, STDERR_FILENO);
}

}  // namespace tables
