// The stack of call frames: one for each running routine or evaluation
// block, and one for each platform operation (whose current line is -1).
// Failure reports and the call-stack list are read from it.
#ifndef TABLES_CALL_STACK_H_
#define TABLES_CALL_STACK_H_

#include <string_view>
#include <vector>

namespace tables {

inline constexpr int kPlatformLine = -1;

// The names are views: they come from literals and from blocks, which
// outlive every frame that shows them.
struct Frame {
  std::string_view module;
  std::string_view routine;
  int line = kPlatformLine;
};

class CallStack {
 public:
  void Push(Frame frame) { frames_.push_back(std::move(frame)); }
  void Pop() { frames_.pop_back(); }
  bool empty() const { return frames_.empty(); }

  // REQUIRES: !empty()
  void SetLine(int line) { frames_.back().line = line; }

  // The innermost frame whose current line is not negative, or nullptr.
  const Frame* Place() const;

  // Innermost first.
  std::vector<Frame> Innermost() const { return {frames_.rbegin(), frames_.rend()}; }

 private:
  std::vector<Frame> frames_;
};

// Opens a frame for as long as it lives.
class ScopedFrame {
 public:
  ScopedFrame(CallStack& stack, Frame frame) : stack_(stack) { stack_.Push(std::move(frame)); }
  ~ScopedFrame() { stack_.Pop(); }
  ScopedFrame(const ScopedFrame&) = delete;
  ScopedFrame& operator=(const ScopedFrame&) = delete;

 private:
  CallStack& stack_;
};

}  // namespace tables

#endif  // TABLES_CALL_STACK_H_
