// make_basic: writes the reference table of a base map from a text file that
// a person can read and edit.
//
//   make_basic <input.txt> <output.dbf>
//
// The input holds one journal per line, four fields separated by '|':
//
//   id | journal name | x,y | r,g,b
//
// for example "J12 | Journal of Women's Health | 412.5,118 | 200,60,90".
// Blanks and tabs around a field are dropped; everything else is stored as
// written, so apostrophes, double quotes, "&", "<" and backslashes in a name
// reach the table unchanged (a name cannot hold '|'). The id and the name
// must not be empty. The position is two decimal numbers ("412.5,118", "-3,7")
// and the colour three whole numbers from 0 to 255, both without blanks.
// Empty lines and lines whose first non-blank character is '#' are skipped;
// lines may end in LF or CR LF.
//
// The table gets the character fields ID (10), JN (150), TRANS (20) and RGB
// (15), one record per journal in input order. Any error (an unreadable input,
// a malformed line, a value wider than its field, a table that cannot be
// written) is told on stderr, no table is left behind, and the exit code is 1.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf_format.h"
#include "tables/dbf_table.h"
#include "tables/failure.h"
#include "tables/value.h"

namespace {

constexpr char kSeparator = '|';

struct Column {
  const char* name;
  int width;
};

// In the order of the input's fields.
constexpr Column kColumns[] = {{"ID", 10}, {"JN", 150}, {"TRANS", 20}, {"RGB", 15}};
constexpr size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

using Journal = std::vector<std::string>;  // kColumnCount values

// Keeps the first failure the table runtime reports; the run goes on so
// that the caller can clean up, then tells it.
class FirstFailure : public tables::FailureSink {
 public:
  void Raise(const tables::Failure& failure) override {
    if (!message_.empty()) return;
    message_ = "table error " + std::to_string(failure.code);
    if (!failure.operation.empty()) message_ += " in " + failure.operation;
    message_ += ": " + failure.text;
  }
  bool failed() const { return !message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

std::string_view TrimBlanks(std::string_view s) {
  size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    size_t at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "12", "-3", "412.5": an optional minus, digits, optionally a point and digits.
bool IsDecimal(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  size_t point = s.find('.');
  if (point == std::string_view::npos) return IsDigits(s);
  return IsDigits(s.substr(0, point)) && IsDigits(s.substr(point + 1));
}

bool IsPosition(std::string_view s) {
  std::vector<std::string_view> parts = Split(s, ',');
  return parts.size() == 2 && IsDecimal(parts[0]) && IsDecimal(parts[1]);
}

bool IsColour(std::string_view s) {
  std::vector<std::string_view> parts = Split(s, ',');
  if (parts.size() != 3) return false;
  for (std::string_view part : parts) {
    if (!IsDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
  }
  return true;
}

// The problem with one input line, or "" when it is a good journal.
std::string ParseLine(std::string_view line, Journal* journal) {
  std::vector<std::string_view> fields = Split(line, kSeparator);
  if (fields.size() != kColumnCount) {
    return "expected 4 fields separated by '|' (id|name|x,y|r,g,b), found " +
           std::to_string(fields.size());
  }
  journal->clear();
  for (size_t i = 0; i < kColumnCount; ++i) {
    std::string_view value = TrimBlanks(fields[i]);
    if (value.size() > static_cast<size_t>(kColumns[i].width)) {
      return std::string(kColumns[i].name) + " is " + std::to_string(value.size()) +
             " bytes long, the field holds " + std::to_string(kColumns[i].width);
    }
    journal->emplace_back(value);
  }
  if ((*journal)[0].empty()) return "the id is empty";
  if ((*journal)[1].empty()) return "the journal name is empty";
  if (!IsPosition((*journal)[2])) {
    return "the position '" + (*journal)[2] + "' is not two numbers x,y such as 412.5,118";
  }
  if (!IsColour((*journal)[3])) {
    return "the colour '" + (*journal)[3] + "' is not three numbers r,g,b from 0 to 255";
  }
  return "";
}

// Reads every journal of the input, or tells the first problem on stderr.
bool ReadJournals(const std::string& path, std::vector<Journal>* journals) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "make_basic: cannot read " << path << "\n";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view content = TrimBlanks(line);
    if (content.empty() || content.front() == '#') continue;
    Journal journal;
    std::string problem = ParseLine(line, &journal);
    if (!problem.empty()) {
      std::cerr << "make_basic: " << path << ":" << number << ": " << problem << "\n";
      return false;
    }
    journals->push_back(std::move(journal));
  }
  if (in.bad()) {
    std::cerr << "make_basic: error while reading " << path << "\n";
    return false;
  }
  return true;
}

// Creates the table and fills it. Returns the problem, or "" on success;
// `*created` tells whether a file was made (and is to be removed on failure).
std::string WriteTable(const std::string& path, const std::vector<Journal>& journals, bool* created) {
  std::vector<tables::FieldSpec> specs;
  for (const Column& column : kColumns) {
    specs.push_back(tables::FieldSpec{column.name, 'C', column.width, 0});
  }
  FirstFailure sink;
  *created = tables::DbfTable::Create(path, specs, sink);
  if (!*created || sink.failed()) {
    return sink.failed() ? sink.message() : "cannot create the table";
  }
  tables::OpenStatus status = tables::OpenStatus::kMissing;
  std::unique_ptr<tables::DbfTable> table =
      tables::DbfTable::Open(path, tables::ShareMode::kExclusive, sink, &status);
  if (!table || sink.failed()) {
    return sink.failed() ? sink.message() : "cannot open the new table";
  }
  int index[kColumnCount];
  for (size_t i = 0; i < kColumnCount; ++i) {
    index[i] = table->FindField(kColumns[i].name);
    if (index[i] < 0) return std::string("the new table lacks the field ") + kColumns[i].name;
  }
  for (const Journal& journal : journals) {
    uint32_t recno = table->AppendBlank();
    for (size_t i = 0; i < kColumnCount; ++i) {
      table->PutField(recno, static_cast<size_t>(index[i]), tables::Value(journal[i]), sink);
    }
    if (sink.failed()) return sink.message();
  }
  if (!table->Close() || sink.failed()) {
    return sink.failed() ? sink.message() : "cannot write the table";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_basic <input.txt> <output.dbf>\n"
                 "  input: one journal per line, id|name|x,y|r,g,b; '#' starts a comment line\n";
    return 1;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];

  std::vector<Journal> journals;
  if (!ReadJournals(input, &journals)) return 1;

  bool created = false;
  std::string problem = WriteTable(output, journals, &created);
  if (!problem.empty()) {
    std::error_code ignored;
    if (created) std::filesystem::remove(output, ignored);
    std::cerr << "make_basic: " << output << ": " << problem << "\n";
    return 1;
  }
  return 0;
}
