#include "tables/import_pipeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "tables/memory_guard.h"
#include "tables/record_codec.h"
#include "tables/record_store.h"

namespace tables {
namespace {

// The file is read in ranges of about this many bytes, by up to
// kMaxThreads threads at once, each keeping at most kMaxReadyBatches
// batches waiting: enough to keep every side busy, little enough to keep a
// few megabytes in flight. Blank or repeated records take no bytes of a
// batch, so a batch also ends at kMaxReads reads.
constexpr int64_t kRangeBytes = int64_t{4} << 20;
constexpr size_t kMaxThreads = 4;
constexpr size_t kMaxReadyBatches = 4;
constexpr size_t kMaxReads = 16384;

// A batch in `block` when given, else in a new one. Its reads grow as they
// come: room for kMaxReads, which only blank or repeated records fill,
// would mostly lie unused, and stay behind as a gap among the table's
// memory once the batch is taken.
ImportBatch NewBatch(std::unique_ptr<char[]> block = nullptr) {
  ImportBatch batch;
  batch.bytes = block ? std::move(block) : std::make_unique_for_overwrite<char[]>(RecordStore::kMaxTakenBytes);
  return batch;
}

// Whether the `length` bytes at `encoding`, just written behind the batch's
// reads, are the same as the encoding of its last read.
bool SameAsLastRead(const ImportBatch& batch, const char* encoding, size_t length) {
  if (length == 0 || batch.reads.empty()) return false;
  const ImportBatch::Read& last = batch.reads.back();
  return last.encoded && last.length == length && std::memcmp(batch.bytes.get() + last.offset, encoding, length) == 0;
}

}  // namespace

ImportPipeline::ImportPipeline(int fd, ImportLayout layout)
    : fd_(fd),
      layout_(std::move(layout)),
      max_read_(MaxReadBytes(layout_.columns)),
      room_per_read_(std::max(MaxEncodedBytes(layout_.blank_record.size() - 1), max_read_)) {
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    positional_ = true;
    ranges_ = static_cast<size_t>((status.st_size + kRangeBytes - 1) / kRangeBytes);
  }
  const size_t threads = std::min(ranges_, std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMaxThreads));
  ready_.resize(threads);
  failures_.resize(threads);
  threads_.reserve(threads);
  for (size_t w = 0; w < threads; ++w) {
    try {
      threads_.emplace_back([this, w] { Work(w); });
    } catch (const std::system_error&) {
      // A thread that cannot be started (the system has no room for its
      // stack) is one that ran out of memory before its first read.
      std::lock_guard<std::mutex> lock(mutex_);
      failures_[w] = std::make_exception_ptr(std::bad_alloc());
    }
  }
}

ImportPipeline::~ImportPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

ImportPipeline::Taken ImportPipeline::Next(ImportBatch* batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (range_taken_ == ranges_ || input_ended_) return Taken::kEnd;
  const size_t worker = range_taken_ % ready_.size();
  std::deque<ImportBatch>& queue = ready_[worker];
  changed_.wait(lock, [&] { return !queue.empty() || failures_[worker]; });
  if (queue.empty()) {
    // The batches it handed over before it failed have all been taken.
    input_ended_ = true;
    const std::exception_ptr failure = failures_[worker];
    lock.unlock();
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      return Taken::kOutOfMemory;
    }
  }
  *batch = std::move(queue.front());
  queue.pop_front();
  if (batch->ends_range) ++range_taken_;
  if (batch->ends_input) input_ended_ = true;
  lock.unlock();
  changed_.notify_all();
  return Taken::kBatch;
}

bool ImportPipeline::Hand(size_t worker, ImportBatch& batch) {
  // The table keeps the block it takes: a batch that leaves room for
  // another read (the last of a range, or one of many blank or repeated
  // records) moves to a block of its own size, and this one holds the next.
  std::unique_ptr<char[]> block;
  if (batch.used + room_per_read_ <= RecordStore::kMaxTakenBytes) {
    block = std::exchange(batch.bytes, std::make_unique_for_overwrite<char[]>(batch.used));
    std::memcpy(batch.bytes.get(), block.get(), batch.used);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  std::deque<ImportBatch>& queue = ready_[worker];
  changed_.wait(lock, [this, &queue] { return queue.size() < kMaxReadyBatches || stopping_; });
  // Once memory has run out on the table's thread, the run ends there: a
  // new batch would only take from the room its report needs.
  if (stopping_ || MemoryRanOut()) return false;
  queue.push_back(std::move(batch));
  lock.unlock();
  changed_.notify_all();
  batch = NewBatch(std::move(block));
  return true;
}

// Nothing leaves a thread by an exception: what ends this one early
// (running out of memory, above all) is handed to the table's thread, which
// meets it when it comes to this worker's next batch.
void ImportPipeline::Work(size_t worker) {
  try {
    ImportedRecord record;
    ImportBatch batch = NewBatch();
    for (size_t range = worker; range < ranges_; range += ready_.size()) {
      if (!ReadRange(worker, range, record, batch)) return;
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failures_[worker] = std::current_exception();
    }
    changed_.notify_all();
  }
}

bool ImportPipeline::ReadRange(size_t worker, size_t range, ImportedRecord& record, ImportBatch& batch) {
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
    const bool full = batch.used + room_per_read_ > RecordStore::kMaxTakenBytes || batch.reads.size() == kMaxReads;
    if (full && !Hand(worker, batch)) return false;
    Build(text, record, batch);
  }
  batch.ends_range = true;
  // A range that ends early means that reading failed: the input ends there,
  // as it does when a front-to-back read fails.
  batch.ends_input = reader->stopped_early();
  return Hand(worker, batch);
}

void ImportPipeline::Build(std::string_view text, ImportedRecord& record, ImportBatch& batch) const {
  record.Build(layout_, text);
  ImportBatch::Read read;
  read.offset = static_cast<uint32_t>(batch.used);
  char* out = batch.bytes.get() + batch.used;
  size_t length = 0;
  if (record.reports().empty()) {
    read.encoded = 1;
    length = EncodeBody(record.bytes().data() + 1, record.bytes().size() - 1, out);
    if (SameAsLastRead(batch, out, length)) {
      read.offset = batch.reads.back().offset;
    } else {
      batch.used += length;
    }
  } else {
    std::memcpy(out, text.data(), text.size());
    length = text.size();
    batch.used += length;
  }
  read.length = static_cast<uint32_t>(length);
  batch.reads.push_back(read);
}

}  // namespace tables
