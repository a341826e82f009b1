// An evaluation block: a small expression of the routine handed to the
// table runtime as a value. It runs under its own call frame, named after
// the block and standing at the block's source line.
#ifndef TABLES_BLOCK_H_
#define TABLES_BLOCK_H_

#include <functional>
#include <string>

#include "tables/value.h"

namespace tables {

class Runtime;

struct Block {
  std::string module;   // the module of the routine that wrote the block
  std::string name;     // such as "cb_1_42_21"
  int line = 0;         // the block's source line
  std::function<Value(Runtime&)> expression;
};

}  // namespace tables

#endif  // TABLES_BLOCK_H_
