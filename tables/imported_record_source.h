// The source of an import's deferred records: the text file itself. A
// record that was read whole and stored without a report is built again
// from its read's text, found at the place the reader met it, by the same
// field rules that built it the first time.
#ifndef TABLES_IMPORTED_RECORD_SOURCE_H_
#define TABLES_IMPORTED_RECORD_SOURCE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "tables/import_pipeline.h"
#include "tables/record_store.h"

namespace tables {

class ImportedRecordSource : public RecordSource {
 public:
  // A source over its own descriptor of the file open as `fd`; null when
  // none can be had.
  static std::shared_ptr<ImportedRecordSource> Open(int fd, ImportLayout layout);
  ~ImportedRecordSource() override;
  ImportedRecordSource(const ImportedRecordSource&) = delete;
  ImportedRecordSource& operator=(const ImportedRecordSource&) = delete;

  void Rebuild(uint64_t position, uint32_t length, char* body) override;
  void Forget() override { window_.clear(); }

 private:
  ImportedRecordSource(int fd, ImportLayout layout) : fd_(fd), layout_(std::move(layout)) {}

  const int fd_;
  const ImportLayout layout_;
  ImportScratch scratch_;
  // The last bytes read from the file, from `window_start_`: records are
  // often built again in file order (a table written out), and a read of a
  // few pages serves the next records too.
  std::string window_;
  uint64_t window_start_ = 0;
  uint64_t last_end_ = 0;  // where the text of the last record built ends
};

}  // namespace tables

#endif  // TABLES_IMPORTED_RECORD_SOURCE_H_
