/*
 * Finds and assigns private variables by scanning the creation-ordered list without regard to
 * case; a new name is stored upper-cased, so any later spelling finds it.
 */
#include "tables/memvars.h"

#include "tables/text_functions.h"

namespace tables {

const Value* Memvars::Find(std::string_view name) const {
  for (const auto& [stored, value] : vars_) {
    if (EqualsIgnoreCaseAscii(stored, name)) return &value;
  }
  return nullptr;
}

void Memvars::Assign(std::string_view name, Value value) {
  for (auto& [stored, current] : vars_) {
    if (EqualsIgnoreCaseAscii(stored, name)) {
      current = std::move(value);
      return;
    }
  }
  vars_.emplace_back(UpperAscii(name), std::move(value));
}

}  // namespace tables
