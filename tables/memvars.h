// Private variables: created by their first assignment, found by name
// without regard to case, released all at once at the close-down.
#ifndef TABLES_MEMVARS_H_
#define TABLES_MEMVARS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/value.h"

namespace tables {

class Memvars {
 public:
  // The variable's value, or null when no variable of that name exists.
  const Value* Find(std::string_view name) const;
  void Assign(std::string_view name, Value value);
  void ReleaseAll() { vars_.clear(); }
  // By upper-case name, in the order of creation.
  const std::vector<std::pair<std::string, Value>>& all() const { return vars_; }

 private:
  // A routine has a handful of variables: a short list searched in place
  // beats a map that needs an upper-case copy of every name looked up.
  std::vector<std::pair<std::string, Value>> vars_;
};

}  // namespace tables

#endif  // TABLES_MEMVARS_H_
