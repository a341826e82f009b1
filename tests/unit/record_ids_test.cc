#include "tables/record_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tables {
namespace {

void ExpectIds(const RecordIds& ids, const std::vector<uint32_t>& model) {
  ASSERT_EQ(ids.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(ids[i], model[i]) << "record " << i;
}

// Numbers on both sides of 2^16, set in place and appended: the first that
// needs more than two bytes keeps every number before it, and filling them
// anew with a small number starts over.
TEST(RecordIdsTest, KeepsEveryNumberAcrossTheWidening) {
  for (const bool by_set : {true, false}) {
    SCOPED_TRACE(by_set ? "set" : "appended");
    RecordIds ids;
    std::vector<uint32_t> model;
    ids.Assign(3, 7);
    model.assign(3, 7);
    for (const uint32_t id : {0u, 65535u, 1u}) {
      ids.PushBack(id);
      model.push_back(id);
    }
    ExpectIds(ids, model);
    if (by_set) {
      ids.Set(1, 65536);
      model[1] = 65536;
    } else {
      ids.PushBack(UINT32_MAX);
      model.push_back(UINT32_MAX);
    }
    ids.Set(0, 123456);
    model[0] = 123456;
    ExpectIds(ids, model);

    ids.Assign(2, 65535);
    ExpectIds(ids, {65535, 65535});
    ids.Assign(2, 70000);
    ExpectIds(ids, {70000, 70000});
  }
}

}  // namespace
}  // namespace tables
