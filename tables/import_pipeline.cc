#include "tables/import_pipeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "tables/dbf_table.h"
#include "tables/number.h"
#include "tables/record_store.h"

namespace tables {
namespace {

// The file is read in ranges of about this many bytes, by up to
// kMaxThreads threads at once, each keeping at most kMaxReadyBatches
// batches waiting: enough to keep every side busy, little enough to keep a
// few megabytes in flight.
constexpr int64_t kRangeBytes = int64_t{4} << 20;
constexpr size_t kMaxThreads = 4;
constexpr size_t kMaxReadyBatches = 4;

ImportBatch NewBatch() {
  ImportBatch batch;
  batch.bytes = std::make_unique_for_overwrite<char[]>(RecordStore::kChunkBytes);
  return batch;
}

Value OtherImportedValue(const Field& field, std::string_view raw) {
  switch (field.type) {
    case 'D':
      return Value(Date{std::string(raw.substr(0, 8))});
    case 'L':
      return Value(!raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y'));
    default:
      return Value(Number::Numeric(ParseNumberPrefix(raw), field.decimals, field.width));
  }
}

}  // namespace

void ImportedValue(const Field& field, std::string_view raw, Value& value) {
  if (field.type == 'C') {
    if (std::string* text = std::get_if<std::string>(&value.v)) {
      text->assign(raw);
    } else {
      value = Value(raw);
    }
    return;
  }
  value = OtherImportedValue(field, raw);
}

ImportPipeline::ImportPipeline(int fd, ImportLayout layout)
    : fd_(fd),
      layout_(std::move(layout)),
      max_read_(MaxReadBytes(layout_.columns)),
      room_per_read_(std::max(RecordStore::MaxEncodedBytes(layout_.blank_record.size()), max_read_)) {
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    positional_ = true;
    ranges_ = static_cast<size_t>((status.st_size + kRangeBytes - 1) / kRangeBytes);
  }
  const size_t threads = std::min(ranges_, std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMaxThreads));
  ready_.resize(threads);
  for (size_t w = 0; w < threads; ++w) threads_.emplace_back([this, w] { Work(w); });
}

ImportPipeline::~ImportPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool ImportPipeline::Next(ImportBatch* batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (range_taken_ == ranges_ || input_ended_) return false;
  std::deque<ImportBatch>& queue = ready_[range_taken_ % ready_.size()];
  changed_.wait(lock, [&queue] { return !queue.empty(); });
  *batch = std::move(queue.front());
  queue.pop_front();
  if (batch->ends_range) ++range_taken_;
  if (batch->ends_input) input_ended_ = true;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool ImportPipeline::Hand(size_t worker, ImportBatch& batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::deque<ImportBatch>& queue = ready_[worker];
  changed_.wait(lock, [this, &queue] { return queue.size() < kMaxReadyBatches || stopping_; });
  if (stopping_) return false;
  queue.push_back(std::move(batch));
  lock.unlock();
  changed_.notify_all();
  batch = NewBatch();
  return true;
}

void ImportPipeline::Work(size_t worker) {
  Builder builder;
  builder.column_values.resize(layout_.columns.size());
  ImportBatch batch = NewBatch();
  for (size_t range = worker; range < ranges_; range += ready_.size()) {
    if (!ReadRange(worker, range, builder, batch)) return;
  }
}

bool ImportPipeline::ReadRange(size_t worker, size_t range, Builder& builder, ImportBatch& batch) {
  std::unique_ptr<DelimitedReader> reader;
  int64_t end = -1;
  if (positional_) {
    const int64_t start = ReadStartAtOrAfter(fd_, static_cast<int64_t>(range) * kRangeBytes);
    if (range + 1 < ranges_) {
      end = std::max(start, ReadStartAtOrAfter(fd_, static_cast<int64_t>(range + 1) * kRangeBytes));
    }
    reader = std::make_unique<DelimitedReader>(fd_, max_read_, start, end);
  } else {
    reader = std::make_unique<DelimitedReader>(fd_, max_read_);
  }
  std::string_view text;
  while (reader->Next(&text)) {
    if (batch.used + room_per_read_ > RecordStore::kChunkBytes && !Hand(worker, batch)) return false;
    Build(text, builder, batch);
  }
  batch.ends_range = true;
  // A range that ends early means that reading failed: the input ends there,
  // as it does when a front-to-back read fails.
  batch.ends_input = reader->stopped_early();
  return Hand(worker, batch);
}

void ImportPipeline::Build(std::string_view text, Builder& builder, ImportBatch& batch) const {
  const std::string& blank = layout_.blank_record;
  builder.record.assign(blank);
  bool quiet = true;
  if (!text.empty()) {  // a blank line gives a record all blank
    SplitColumns(text, layout_.columns, &builder.values);
    for (size_t c = 0; c < layout_.columns.size() && quiet; ++c) {
      const Field& field = layout_.fields[c];
      const std::string_view raw = c < builder.values.size() ? builder.values[c] : std::string_view();
      if (field.type == 'C' && raw.empty()) continue;  // the blank record is blank already
      ImportedValue(field, raw, builder.column_values[c]);
      char* bytes = builder.record.data() + field.offset;
      quiet = !DbfTable::FieldBytes(field, builder.column_values[c], bytes).has_value();
    }
  }
  ImportBatch::Read read;
  read.offset = static_cast<uint32_t>(batch.used);
  char* out = batch.bytes.get() + batch.used;
  if (quiet) {
    read.encoded = true;
    read.length = static_cast<uint32_t>(RecordStore::EncodeRecord(builder.record.data(), builder.record.size(), out));
  } else {
    std::memcpy(out, text.data(), text.size());
    read.length = static_cast<uint32_t>(text.size());
  }
  batch.used += read.length;
  batch.reads.push_back(read);
}

}  // namespace tables
