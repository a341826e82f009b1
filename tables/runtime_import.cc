// Appending records from a delimited text file: one record per read, the
// columns taken by position into the table's fields (memo fields take none).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tables/delimited_reader.h"
#include "tables/file_io.h"
#include "tables/import_pipeline.h"
#include "tables/imported_record.h"
#include "tables/plain_paths.h"
#include "tables/runtime.h"

namespace tables {
namespace {

// Extra bytes a column may bring beyond its field's width.
constexpr size_t kCharacterSlack = 50;
constexpr size_t kOtherSlack = 5;

}  // namespace

void Runtime::AppendDelimited(const std::string& file_name) {
  ScopedFrame frame(stack_, Frame{"tables", "__DBDELIM", kPlatformLine});
  WorkArea& area = Area();
  if (!area.has_table()) return;
  const std::string path = WithDefaultExtension(file_name, ".txt");
  // A directory opens for reading but gives no bytes: it is an export that
  // cannot be opened, as a missing one is. Pipes and devices are read.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    Raise(Failure::General(Severity::kIo, 101, "file '" + file_name + "'"));
    return;
  }
  DbfTable& table = *area.table;
  ImportLayout layout;
  std::vector<size_t> column_fields;  // the table's number of each column's field
  for (size_t i = 0; i < table.fields().size(); ++i) {
    const Field& field = table.fields()[i];
    if (field.type == 'M') continue;
    const bool character = field.type == 'C';
    layout.columns.push_back(
        {static_cast<size_t>(field.width) + (character ? kCharacterSlack : kOtherSlack), character});
    layout.fields.push_back(field);
    column_fields.push_back(i);
  }
  layout.blank_record = table.blank_record();

  // A read stored here leaves the table at every step as PutField would,
  // value by value: the record is appended blank, then each field's report
  // (if any) is raised with the fields before it stored and the rest still
  // blank, and the field's bytes are stored after it.
  ImportedRecord record;
  auto store_read = [&](std::string_view text) {
    record.Build(layout, text);
    DbAppend();
    const uint32_t recno = area.recno;
    auto next_report = record.reports().begin();
    for (size_t c = 0; c < layout.fields.size(); ++c) {
      std::optional<std::string> report;
      if (next_report != record.reports().end() && next_report->column == c) report = (next_report++)->text;
      table.PutFieldBytes(recno, column_fields[c], record.bytes().data() + layout.fields[c].offset, report, *this);
    }
  };

  if (area.index || PlainPathsOnly()) {
    // Each new record joins the index as it comes: one read at a time. This
    // is also the plain way of every import.
    DelimitedReader reader(fd, MaxReadBytes(layout.columns));
    std::string_view text;
    while (reader.Next(&text)) store_read(text);
  } else {
    // Reading and building the records runs ahead on threads of their own;
    // the records are appended here, in order, each batch's block taken over
    // whole, and any read with reports is stored here field by field at its
    // turn.
    const char flag = layout.blank_record[0];
    ImportPipeline::Taken taken = ImportPipeline::Taken::kEnd;
    {
      ImportPipeline pipeline(fd, layout);
      ImportBatch batch;
      while ((taken = pipeline.Next(&batch)) == ImportPipeline::Taken::kBatch) {
        const bool any_encoded = std::any_of(batch.reads.begin(), batch.reads.end(),
                                             [](const ImportBatch::Read& read) { return read.encoded != 0; });
        // The texts stay where they are when the table takes the block.
        const std::string_view texts(batch.bytes.get(), batch.used);
        RecordStore::EncodingsAt at;
        if (any_encoded) at = table.TakeRecordEncodings(batch.bytes, batch.used);
        for (const ImportBatch::Read& read : batch.reads) {
          if (!read.encoded) {
            store_read(texts.substr(read.offset, read.length));
            continue;
          }
          area.recno = table.AppendEncodedAt(flag, at.chunk, at.offset + read.offset, read.length);
          area.eof = false;
        }
      }
    }
    // A reading thread ran out of memory: reported now that every thread
    // has stopped and given back what it held.
    if (taken == ImportPipeline::Taken::kOutOfMemory) {
      close(fd);
      ReportMemoryRanOut();
    }
  }
  close(fd);
}

}  // namespace tables
