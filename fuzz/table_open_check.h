// Opening and working a table file made of arbitrary bytes, as the runtime
// does with a table it is given: open for exclusive use, read every field of
// every record and of the blank record beyond the last, write into one
// record, pack, close, and open the result again. A failure report is a fine
// outcome; a crash, or a table that breaks its own promises, is not.
#ifndef FUZZ_TABLE_OPEN_CHECK_H_
#define FUZZ_TABLE_OPEN_CHECK_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tables/dbf_header.h"
#include "tables/dbf_table.h"
#include "tables/number.h"

namespace fuzz_checks {

class RecordingSink : public tables::FailureSink {
 public:
  void Raise(const tables::Failure& failure) override { failures.push_back(failure); }
  std::vector<tables::Failure> failures;
};

// A value of the field's own kind, wide enough to overflow narrow fields.
inline tables::Value SampleValue(const tables::Field& field) {
  switch (field.type) {
    case 'N':
    case 'F':
    case '2':
    case '4':
    case '8':
      return tables::Number::Numeric(12345.678, 3);
    case 'D':
      return tables::Date{"20240131"};
    case 'L':
      return true;
    default:
      return std::string("Nature, London");
  }
}

inline std::string_view FieldBytes(const tables::DbfTable& table, uint32_t recno, const tables::Field& field) {
  return table.RecordBytes(recno).substr(field.offset, static_cast<size_t>(field.width));
}

// Fields whose bytes read as a value and written back are the same bytes.
// Numbers are rounded to their decimals, logicals become T or F, memos go
// to new blocks, and a stored double may be no finite number.
inline bool KeepsItsBytes(const tables::Field& field) {
  switch (field.type) {
    case 'N':
    case 'F':
    case 'L':
    case 'M':
      return false;
    case '8':
      return field.width != 8;
    default:
      return true;
  }
}

// Removes the table and whatever a run left beside it (memo file, the
// temporary file of an interrupted write).
inline void ClearDir(const std::filesystem::path& dir) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    std::filesystem::remove(entry.path(), ignored);
  }
}

// Far above what the texts that one check writes can take.
inline constexpr uintmax_t kMemoSizeLimit = uintmax_t{16} << 20;

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// "" when every check passed, else the problems, one a line. `dir` is an
// empty scratch directory of the caller's; it is emptied again on return.
inline std::string CheckTableOpen(std::string_view bytes, const std::filesystem::path& dir) {
  using tables::OpenStatus;
  std::string problems;
  ClearDir(dir);
  const std::string path = (dir / "t.dbf").string();
  if (!WriteBytes(path, bytes)) return "cannot write the table file\n";
  // The change counter's low bit, which the reader ignores, decides whether
  // the same bytes also lie beside the table as its memo file: hostile memo
  // blocks are met then, and a missing memo file otherwise.
  if (bytes.size() > 31 && (bytes[31] & 1) != 0) WriteBytes(dir / "t.dbt", bytes);

  RecordingSink sink;
  OpenStatus status = OpenStatus::kOpened;
  std::unique_ptr<tables::DbfTable> table =
      tables::DbfTable::Open(path, tables::ShareMode::kExclusive, sink, &status);
  if (table == nullptr) {
    if (status == OpenStatus::kOpened) problems += "no table, yet opened\n";
    if (status == OpenStatus::kMissing || status == OpenStatus::kLocked) problems += "our own file not found or locked\n";
    if ((status == OpenStatus::kRefused || status == OpenStatus::kDamaged) && sink.failures.empty()) {
      problems += "refused or damaged without a report\n";
    }
    if (bytes.size() >= 32 && status != OpenStatus::kRefused &&
        tables::ClassifyVersion(static_cast<uint8_t>(bytes[0])) == tables::VersionKind::kRefused) {
      problems += "a refused version byte not reported as such\n";
    }
    ClearDir(dir);
    return problems;
  }
  if (status != OpenStatus::kOpened) problems += "a table, yet not opened\n";
  if (tables::ClassifyVersion(table->version()) == tables::VersionKind::kRefused) {
    problems += "opened with a refused version byte\n";
  }
  for (const tables::Field& f : table->fields()) {
    if (f.width < 0 || f.offset < 1 || f.offset + static_cast<size_t>(f.width) > table->record_length()) {
      problems += "field " + f.name + " lies outside the record\n";
    }
  }

  // Every field of every record, and of the blank record beyond the last.
  const uint32_t count = table->record_count();
  uint32_t live = 0;
  for (uint32_t recno = 1; recno <= count + 1; ++recno) {
    if (table->RecordBytes(recno).size() != table->record_length()) problems += "record of a wrong length\n";
    const bool deleted = table->IsDeleted(recno);
    if (recno <= count && !deleted) ++live;
    for (size_t i = 0; i < table->fields().size(); ++i) (void)table->GetField(recno, i);
  }
  if (table->IsDeleted(count + 1)) problems += "the blank record is marked deleted\n";

  // Into the last record (a new blank one when there is none): first what
  // each field holds, then a value of the field's kind.
  uint32_t target = count;
  if (target == 0) {
    target = table->AppendBlank();
    ++live;
  }
  for (size_t i = 0; i < table->fields().size(); ++i) {
    const tables::Field& f = table->fields()[i];
    const std::string before(FieldBytes(*table, target, f));
    table->PutField(target, i, table->GetField(target, i), sink);
    if (KeepsItsBytes(f) && FieldBytes(*table, target, f) != before) {
      problems += "field " + f.name + " changed when given back its own value\n";
    }
    const tables::Value sample = SampleValue(f);
    table->PutField(target, i, sample, sink);
    const tables::Value back = table->GetField(target, i);
    if (f.type == 'C') {
      std::string expected = sample.Text().substr(0, static_cast<size_t>(f.width));
      expected.resize(static_cast<size_t>(f.width), ' ');
      if (!back.IsText() || back.Text() != expected) problems += "field " + f.name + " lost a text\n";
    }
  }
  if (table->record_count() >= 2 && !table->IsDeleted(1)) {
    table->SetDeleted(1, true);
    --live;
  }
  const bool packed = table->Pack();
  if (table->record_count() != live) problems += "the pack kept a wrong number of records\n";
  const uint32_t kept = table->record_count();
  std::vector<std::string> records;
  for (uint32_t recno = 1; recno <= kept; ++recno) records.emplace_back(table->RecordBytes(recno));
  const bool closed = table->Close();
  table.reset();

  // What the table wrote it can read again.
  if (packed && closed) {
    RecordingSink again_sink;
    OpenStatus again = OpenStatus::kMissing;
    std::unique_ptr<tables::DbfTable> reopened =
        tables::DbfTable::Open(path, tables::ShareMode::kExclusive, again_sink, &again);
    if (reopened == nullptr) {
      problems += "the written table does not open again\n";
    } else if (reopened->record_count() != kept) {
      problems += "the written table holds " + std::to_string(reopened->record_count()) + " records, not " +
                  std::to_string(kept) + "\n";
    } else {
      for (uint32_t recno = 1; recno <= kept; ++recno) {
        if (reopened->RecordBytes(recno) != records[recno - 1]) {
          problems += "record " + std::to_string(recno) + " reads back other bytes than were written\n";
          break;
        }
      }
    }
    // Header and whole records, nothing after them.
    const std::string written = ReadBytes(path);
    const size_t expected = written.size() < 12 ? 0
        : (static_cast<unsigned char>(written[8]) | static_cast<unsigned char>(written[9]) << 8) +
              size_t{kept} * (static_cast<unsigned char>(written[10]) | static_cast<unsigned char>(written[11]) << 8);
    if (written.size() != expected) {
      problems += "the written table has " + std::to_string(written.size()) + " bytes, not " +
                  std::to_string(expected) + "\n";
    }
  }
  // The memo file grows by the texts written, never by a number read from it.
  std::error_code no_memo;
  const uintmax_t memo_size = std::filesystem::file_size(dir / "t.dbt", no_memo);
  if (!no_memo && memo_size > kMemoSizeLimit) {
    problems += "the memo file grew to " + std::to_string(memo_size) + " bytes\n";
  }
  ClearDir(dir);
  return problems;
}

}  // namespace fuzz_checks

#endif  // FUZZ_TABLE_OPEN_CHECK_H_
