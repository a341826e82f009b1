// An evaluation block: a small expression of the routine handed to the
// table runtime as a value. It runs under its own call frame, named after
// the block and standing at the block's source line.
#ifndef TABLES_BLOCK_H_
#define TABLES_BLOCK_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tables/value.h"

namespace tables {

class Runtime;

// What a block may declare of itself when its value is the first `length`
// bytes of the field `field` of the selected table, all of it when the
// field is narrower: substr(field, 1, length). Over a character field such
// a block cannot fail, and the runtime may then take its value straight
// from a record's bytes without running it; over any other field the block
// is run as ever, with its reports.
struct FieldPrefix {
  std::string field;
  size_t length = 0;
};

struct Block {
  Block() = default;
  Block(std::string module_name, std::string block_name, int source_line,
        std::function<Value(Runtime&)> value, std::optional<FieldPrefix> prefix = std::nullopt)
      : module(std::move(module_name)),
        name(std::move(block_name)),
        line(source_line),
        expression(std::move(value)),
        field_prefix(std::move(prefix)) {}

  std::string module;   // the module of the routine that wrote the block
  std::string name;     // such as "cb_1_42_21"
  int line = 0;         // the block's source line
  std::function<Value(Runtime&)> expression;
  std::optional<FieldPrefix> field_prefix;  // set only when the value is exactly that
};

}  // namespace tables

#endif  // TABLES_BLOCK_H_
