/*
 * Maps an error code to its message text and report level by a linear search of a fixed table, the
 * first row with that code winning.
 */
#include "tables/error_messages.h"

namespace tables {
namespace {

struct Row {
  int code;
  ErrorMessage message;
};

constexpr Row kMessages[] = {
    {101, {"file open error", 1000}},
    {105, {"create file error", 1000}},
    {205, {"illegal field value", 1000}},
    {306, {"cannot find that field", 1000}},
    {312, {"Wrong argument type", 1000}},
    {313, {"Wrong argument value", 1000}},
    {317, {"Illegal type", 1000}},
    {320, {"Illegal value", 1000}},
    {321, {"command or filename not found", 0}},
    {322, {"No database opened", 1000}},
    {325, {"DBF file or record not locked", 1000}},
    {326, {"Wrong version of DBF file", 1000}},
    {415, {"database index file (IDX) not opened ", 1000}},
    {901, {"(warning)", 1000}},
    {902, {"(warning)", 700}},
    {950, {"out of memory", 1000}},
};

}  // namespace

ErrorMessage LookUpErrorMessage(int code) {
  for (const Row& row : kMessages) {
    if (row.code == code) return row.message;
  }
  // Level 700 lies below kReportThreshold of 800, as do codes 321 (level 0) and 902 (level 700).
  return {"???", 700};
}

}  // namespace tables
