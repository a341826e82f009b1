// Appending records from a delimited text file: one record per read, the
// columns taken by position into the table's fields (memo fields take none).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tables/delimited_reader.h"
#include "tables/file_io.h"
#include "tables/import_pipeline.h"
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
  std::vector<size_t> column_fields;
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
  const std::vector<ImportColumn> columns = layout.columns;

  // A read stored value by value, as the field rules and their reports go.
  std::vector<std::string_view> values;
  std::vector<Value> column_values(columns.size());
  auto store_read = [&](std::string_view text) {
    DbAppend();
    if (text.empty()) return;  // a blank line gives a record all blank
    SplitColumns(text, columns, &values);
    const uint32_t recno = area.recno;
    for (size_t c = 0; c < columns.size(); ++c) {
      const Field& field = table.fields()[column_fields[c]];
      const std::string_view raw = c < values.size() ? values[c] : std::string_view();
      if (field.type == 'C' && raw.empty()) continue;  // the blank record is blank already
      ImportedValue(field, raw, column_values[c]);
      table.PutField(recno, column_fields[c], column_values[c], *this);
    }
  };

  if (area.index) {
    // Each new record joins the index as it comes: one read at a time.
    DelimitedReader reader(fd, MaxReadBytes(columns));
    std::string_view text;
    while (reader.Next(&text)) store_read(text);
  } else {
    // Reading and building the records runs ahead on threads of their own;
    // the records are appended here, in order, each batch's chunk taken over
    // whole, and any read whose storing is reported is stored here value by
    // value at its turn.
    const char flag = layout.blank_record[0];
    ImportPipeline::Taken taken = ImportPipeline::Taken::kEnd;
    {
      ImportPipeline pipeline(fd, std::move(layout));
      ImportBatch batch;
      std::string reported_read;
      while ((taken = pipeline.Next(&batch)) == ImportPipeline::Taken::kBatch) {
        const bool any_encoded = std::any_of(batch.reads.begin(), batch.reads.end(),
                                             [](const ImportBatch::Read& read) { return read.encoded != 0; });
        // The texts stay where they are whether the table takes the chunk
        // or copies from it.
        const std::string_view texts(batch.bytes.get(), batch.used);
        RecordStore::EncodingsAt at;
        if (any_encoded) at = table.TakeRecordEncodings(batch.bytes, batch.used);
        for (const ImportBatch::Read& read : batch.reads) {
          if (!read.encoded) {
            reported_read.assign(texts.substr(read.offset, read.length));
            store_read(reported_read);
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
