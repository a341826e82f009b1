/*
 * Finds the innermost frame with a source line, passing over platform frames.
 */
#include "tables/call_stack.h"

namespace tables {

const Frame* CallStack::Place() const {
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    if (it->line >= 0) return &*it;
  }
  return nullptr;
}

}  // namespace tables
