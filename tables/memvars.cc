#include "tables/memvars.h"

#include "tables/text_functions.h"

namespace tables {

const Value* Memvars::Find(std::string_view name) const {
  const auto it = vars_.find(UpperAscii(name));
  return it == vars_.end() ? nullptr : &it->second;
}

void Memvars::Assign(std::string_view name, Value value) { vars_[UpperAscii(name)] = std::move(value); }

}  // namespace tables
