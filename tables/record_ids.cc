#include "tables/record_ids.h"

namespace tables {

void RecordIds::Assign(size_t count, uint32_t id) {
  // Only the form in use keeps its memory.
  wide_ = id > kNarrowMax;
  if (wide_) {
    std::vector<uint16_t>().swap(narrow_ids_);
    wide_ids_.assign(count, id);
  } else {
    std::vector<uint32_t>().swap(wide_ids_);
    narrow_ids_.assign(count, static_cast<uint16_t>(id));
  }
}

void RecordIds::PushBack(uint32_t id) {
  if (!wide_ && id > kNarrowMax) Widen();
  if (wide_) {
    wide_ids_.push_back(id);
  } else {
    narrow_ids_.push_back(static_cast<uint16_t>(id));
  }
}

// The wide numbers are made before the narrow ones go: running out of
// memory leaves them as they were.
void RecordIds::Widen() {
  wide_ids_.assign(narrow_ids_.begin(), narrow_ids_.end());
  std::vector<uint16_t>().swap(narrow_ids_);
  wide_ = true;
}

}  // namespace tables
