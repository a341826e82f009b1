// An evaluation block: a small expression of the routine handed to the
// table runtime as a value. It runs under its own call frame, named after
// the block and standing at the block's source line.
#ifndef TABLES_BLOCK_H_
#define TABLES_BLOCK_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "tables/value.h"

namespace tables {

class Runtime;

// The first `length` bytes of the field `field` of the selected table, all
// of it when the field is narrower: substr(field, 1, length).
struct FieldPrefix {
  std::string field;
  size_t length = 0;
};

struct Block {
  Block() = default;
  Block(std::string module_name, std::string block_name, int source_line, std::function<Value(Runtime&)> value);
  // The block substr(prefix.field, 1, prefix.length), worked out as any
  // block's expression, with its reports when the field is not a character
  // field. It says what it computes: over a character field it cannot fail,
  // and the runtime may then take its value straight from a record's bytes
  // without running it.
  Block(std::string module_name, std::string block_name, int source_line, FieldPrefix prefix);

  // Set only by the block made from it, whose value it is.
  const std::optional<FieldPrefix>& field_prefix() const { return field_prefix_; }

  std::string module;  // the module of the routine that wrote the block
  std::string name;    // such as "cb_1_42_21"
  int line = 0;        // the block's source line
  std::function<Value(Runtime&)> expression;

 private:
  std::optional<FieldPrefix> field_prefix_;
};

}  // namespace tables

#endif  // TABLES_BLOCK_H_
