// A number for each record of a table: the number that a TextIdMap gave the
// record's text (its key in an index, its value in a count). The texts of a
// large table repeat heavily (a million lines of an export name some tens
// of thousands of journals), so the numbers are held in two bytes each
// while all of them are below 2^16; the first that is not widens them all
// to four.
#ifndef TABLES_RECORD_IDS_H_
#define TABLES_RECORD_IDS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tables {

class RecordIds {
 public:
  size_t size() const { return wide_ ? wide_ids_.size() : narrow_ids_.size(); }
  uint32_t operator[](size_t i) const { return wide_ ? wide_ids_[i] : narrow_ids_[i]; }

  void Set(size_t i, uint32_t id) {
    if (!wide_ && id > kNarrowMax) Widen();
    if (wide_) {
      wide_ids_[i] = id;
    } else {
      narrow_ids_[i] = static_cast<uint16_t>(id);
    }
  }
  // `count` numbers, all `id`: two bytes each again when `id` allows.
  void Assign(size_t count, uint32_t id);
  void PushBack(uint32_t id);

 private:
  static constexpr uint32_t kNarrowMax = UINT16_MAX;

  void Widen();

  bool wide_ = false;
  std::vector<uint16_t> narrow_ids_;
  std::vector<uint32_t> wide_ids_;
};

}  // namespace tables

#endif  // TABLES_RECORD_IDS_H_
