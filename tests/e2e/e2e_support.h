// Support for runs of the real binary: table files built and read byte by
// byte here, independently of the program's own table code, and a run of
// tarnvel in a scratch directory with its standard input given.
#ifndef TESTS_E2E_E2E_SUPPORT_H_
#define TESTS_E2E_E2E_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support.h"

namespace e2e {

struct FieldDef {
  std::string name;  // as the header stores it
  char type = 'C';
  int width = 0;     // a C field's whole width (may exceed 255)
  int decimals = 0;
};

struct Row {
  std::vector<std::string> values;  // each already formatted to its field's width
  bool deleted = false;
};

// Today's local date as a table header stores it: year - 1900, month, day.
std::string TodayBytes();

// The bytes of a dBase III table file: header (with `date`, the record
// count, lengths and change counter 1), descriptors, 0x0D, the records.
// `version` is the first byte.
std::string TableBytes(const std::vector<FieldDef>& fields, const std::vector<Row>& rows,
                       const std::string& date = TodayBytes(), uint8_t version = 0x03);

// A field value in its width: text padded with blanks, numbers right-aligned.
std::string Chars(const std::string& text, int width);
std::string Num(const std::string& digits, int width);

// The reference table "basic.dbf" with the fields ID C 10, JN C `jn_width`,
// TRANS C 20, RGB C 15 and one row per {id, jn, trans, rgb}.
struct Journal {
  std::string id, jn, trans, rgb;
  bool deleted = false;
};
std::string BasicBytes(const std::vector<Journal>& journals, int jn_width = 150);
std::vector<FieldDef> BasicFields(int jn_width = 150);

// A table read back byte by byte.
struct TableFile {
  uint8_t version = 0;
  std::string date;  // three bytes
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  std::vector<FieldDef> fields;
  std::vector<Row> rows;  // the raw field bytes
  size_t file_length = 0;
};
TableFile ReadTable(const std::filesystem::path& path);

// The run of tarnvel in `dir` with `input` on standard input.
testing_support::RunResult RunTarnvel(const std::filesystem::path& dir, const std::string& input = "",
                                      const std::vector<std::string>& args = {});

// The same, with the creation of the new file for `name` made to fail as
// in a directory that has gone.
testing_support::RunResult RunTarnvelFailingCreate(const std::filesystem::path& dir, const std::string& name,
                                                   const std::string& input);

// The same, killed as soon as the new file for `name` is made beside it.
testing_support::RunResult RunTarnvelKilledAfterCreate(const std::filesystem::path& dir, const std::string& name,
                                                       const std::string& input);

// The inputs of a run as they stand in `dir`, name by name: "scopus.csv",
// "basic.dbf" and "header.txt", each as "missing", "file:" and its bytes,
// "directory:" and its entries, "link:" and its target, or the kind of
// special file. Equal before and after a run when the run left them alone.
std::map<std::string, std::string> InputsSnapshot(const std::filesystem::path& dir);

// The example page start.
std::string ExampleHeader();

}  // namespace e2e

#endif  // TESTS_E2E_E2E_SUPPORT_H_
