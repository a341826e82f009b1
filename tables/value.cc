/*
 * Gives each value kind its message letter; nil, the only kind unmatched, yields U.
 */
#include "tables/value.h"

namespace tables {

char Value::KindLetter() const {
  if (IsText()) return 'C';
  if (IsNumber()) return 'N';
  if (IsLogical()) return 'L';
  if (IsArray()) return 'A';
  if (IsDate()) return 'D';
  return 'U';
}

}  // namespace tables
