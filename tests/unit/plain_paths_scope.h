// Every fast path of the table runtime off, or on, for as long as the
// object lives; then as it was.
#ifndef TESTS_UNIT_PLAIN_PATHS_SCOPE_H_
#define TESTS_UNIT_PLAIN_PATHS_SCOPE_H_

#include "tables/plain_paths.h"

namespace testing_support {

class PlainPathsScope {
 public:
  explicit PlainPathsScope(bool plain) : was_(tables::PlainPathsOnly()) { tables::SetPlainPathsOnly(plain); }
  ~PlainPathsScope() { tables::SetPlainPathsOnly(was_); }
  PlainPathsScope(const PlainPathsScope&) = delete;
  PlainPathsScope& operator=(const PlainPathsScope&) = delete;

 private:
  bool was_;
};

}  // namespace testing_support

#endif  // TESTS_UNIT_PLAIN_PATHS_SCOPE_H_
