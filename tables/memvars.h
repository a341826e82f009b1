// Private variables: created by their first assignment, found by name
// without regard to case, released all at once at the close-down.
#ifndef TABLES_MEMVARS_H_
#define TABLES_MEMVARS_H_

#include <map>
#include <string>
#include <string_view>

#include "tables/value.h"

namespace tables {

class Memvars {
 public:
  // The variable's value, or null when no variable of that name exists.
  const Value* Find(std::string_view name) const;
  void Assign(std::string_view name, Value value);
  void ReleaseAll() { vars_.clear(); }
  const std::map<std::string, Value>& all() const { return vars_; }

 private:
  std::map<std::string, Value> vars_;  // by upper-case name
};

}  // namespace tables

#endif  // TABLES_MEMVARS_H_
