// What the end-to-end tests read back from a run: the failure reports drawn
// on standard error (each box's lines joined by ";", as the report text is
// built), the work table "downld" as it should be, and a whole-file
// comparison of a table that points at the first byte that differs.
#ifndef TESTS_E2E_RUN_CHECKS_H_
#define TESTS_E2E_RUN_CHECKS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/box_reports.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {

// The keys that pass over one report: "Ignore", then "Yes,ignore error".
inline std::string Ignores(int reports) {
  std::string keys;
  for (int i = 0; i < reports; ++i) keys += "iy";
  return keys;
}

// The failure reports of a run, in order, each as its lines joined by ";"
// (the form in which the program builds them; see box_reports.h).
inline std::vector<std::string> ErrorReports(const std::string& err) {
  std::vector<std::string> reports;
  for (const std::vector<std::string>& lines : Reports(err)) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : ";") + lines[i];
    reports.push_back(text);
  }
  return reports;
}

// The reports that follow a missing "basic" once each is passed over: the
// work area stays empty, and every later step on it reports so in turn:
// the transfer seeks once for each of the `export_records` packed records.
inline std::vector<std::string> MissingBasicReports(int export_records) {
  const std::string no_db = "Run-time error 322 in TARNVEL(";
  const auto field = [](int line, const std::string& name) {
    return "Run-time error 306 in TARNVEL(" + std::to_string(line) + ");cannot find that field;" + name;
  };
  const auto area2 = [&](int line) { return no_db + std::to_string(line) + ");No database opened;in work area 2"; };
  std::vector<std::string> reports = {
          no_db + "29);No database opened;COPY STRUCT EXTE:;area has no database in use",
          field(32, "FIELD_NAME"),
          field(33, "FIELD_TYPE"),
          field(34, "FIELD_LEN"),
          field(36, "FIELD_NAME"),
          field(37, "FIELD_TYPE"),
          field(38, "FIELD_LEN"),
          field(39, "FIELD_DEC"),
          no_db + "40);No database opened;CREATE FROM:;cannot open source database 'temp'",
          no_db + "41);No database opened;APPEND FROM:;area has no database in use",
          area2(42)};
  for (int i = 0; i < export_records; ++i) reports.push_back(area2(65));
  for (int line : {78, 103, 104, 105, 106, 117}) reports.push_back(area2(line));
  return reports;
}

// The first line of each of them.
inline std::vector<std::string> MissingBasicHeadlines(int export_records) {
  std::vector<std::string> headlines;
  for (const std::string& report : MissingBasicReports(export_records)) {
    headlines.push_back(report.substr(0, report.find(';')));
  }
  return headlines;
}

// The work table of the imported export: JN C 254, LINK C 254, COUNT N 5.
inline std::vector<FieldDef> DownloadFields() {
  return {{"JN", 'C', 254, 0}, {"LINK", 'C', 254, 0}, {"COUNT", 'N', 5, 0}};
}

// One record of it; `count` holds the five bytes of the field as stored.
inline Row DownloadRow(const std::string& jn, const std::string& link, const std::string& count) {
  return {{Chars(jn, 254), Chars(link, 254), count}};
}

inline std::string DownloadBytes(const std::vector<Row>& rows) { return TableBytes(DownloadFields(), rows); }

// A table file compared whole with the bytes it should hold. Byte 31, the
// runtime's change counter, is taken from the file: only its value at
// creation is fixed, not what the changes after it make of it.
inline void ExpectTableFile(const std::filesystem::path& path, std::string expected) {
  const std::string actual = testing_support::ReadFile(path);
  if (actual.size() > 31 && expected.size() > 31) expected[31] = actual[31];
  if (actual == expected) return;
  const size_t common = std::min(actual.size(), expected.size());
  size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  const auto around = [at](const std::string& bytes) {
    std::string shown;
    for (size_t k = at; k < std::min(bytes.size(), at + 16); ++k) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(bytes[k]));
      shown += hex;
    }
    return shown;
  };
  ADD_FAILURE() << path.filename() << ": " << actual.size() << " bytes, expected " << expected.size()
                << "; first difference at offset " << at << "\n  actual:   " << around(actual)
                << "\n  expected: " << around(expected);
}

}  // namespace e2e

#endif  // TESTS_E2E_RUN_CHECKS_H_
