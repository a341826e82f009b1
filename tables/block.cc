/*
 * Builds blocks from a given expression, or as substr(field, 1, length) through the runtime's
 * Substr, keeping the prefix.
 */
#include "tables/block.h"

#include <utility>

#include "tables/runtime.h"
#include "tables/text_functions.h"

namespace tables {

Block::Block(std::string module_name, std::string block_name, int source_line, std::function<Value(Runtime&)> value)
    : module(std::move(module_name)), name(std::move(block_name)), line(source_line), expression(std::move(value)) {}

Block::Block(std::string module_name, std::string block_name, int source_line, FieldPrefix prefix)
    : module(std::move(module_name)), name(std::move(block_name)), line(source_line) {
  // Copies prefix before the move below; in the other order the block would capture an emptied
  // prefix.
  expression = [prefix](Runtime& rt) {
    const Value length(Number::Integer(static_cast<double>(prefix.length)));
    return Substr(rt, rt.Get(prefix.field), Value(Number::Integer(1)), &length);
  };
  field_prefix_ = std::move(prefix);
}

}  // namespace tables
