// Whether the table files that a run leaves are whole: each header agrees
// with the file's length (header length plus record count times record
// length: no end-of-file byte, no partial record), no 0x1A byte stands among
// the records, and no working copy of a table is left beside them.
#ifndef TESTS_E2E_TABLE_CHECKS_H_
#define TESTS_E2E_TABLE_CHECKS_H_

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace e2e {

// "" when every table in `dir` is whole; else one line per fault.
inline std::string TableFaults(const std::filesystem::path& dir) {
  std::string faults;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".dbf") == std::string::npos) continue;
    if (!entry.is_regular_file() || entry.path().extension() != ".dbf") {
      faults += name + ": not a table file of its own name\n";
      continue;
    }
    const TableFile table = ReadTable(entry.path());
    const size_t expected =
        static_cast<size_t>(table.header_length) + static_cast<size_t>(table.record_count) * table.record_length;
    if (table.file_length < 32) {
      faults += name + ": " + std::to_string(table.file_length) + " bytes, too short for a header\n";
      continue;
    }
    if (expected != table.file_length) {
      faults += name + ": " + std::to_string(table.file_length) + " bytes, header tells " + std::to_string(expected) +
                "\n";
      continue;
    }
    const std::string bytes = testing_support::ReadFile(entry.path());
    if (bytes.find('\x1a', table.header_length) != std::string::npos) faults += name + ": 0x1A among the records\n";
  }
  return faults;
}

}  // namespace e2e

#endif  // TESTS_E2E_TABLE_CHECKS_H_
