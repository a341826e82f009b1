#include "tables/text_output.h"

#include "tables/file_io.h"
#include "tables/own_files.h"

#include <unistd.h>

namespace tables {
namespace {

constexpr size_t kFlushBytes = 1 << 16;

// A line that cannot be written (a full disk) is lost; the run goes on.
void WriteAllOrDrop(int fd, const std::string& bytes) { WriteAllBytes(fd, bytes.data(), bytes.size()); }

}  // namespace

void TextOutput::SetAlternateFile(const std::string& name, FailureSink& sink) {
  CloseAlternateFile();
  if (name.empty()) {
    alternate_on_ = false;
    return;
  }
  // An empty file takes the name's place at once, and the lines go to it
  // through its descriptor: it is the run's own, of that one name.
  PartialFile file;
  if (!file.Create(WithDefaultExtension(name, ".txt")) || !file.PutInPlace()) {
    sink.Raise(Failure::General(Severity::kIo, 101, "file '" + name + "'"));
    return;
  }
  alternate_fd_ = file.ReleaseDescriptor();
}

void TextOutput::SetAlternate(bool on) {
  if (alternate_fd_ >= 0) alternate_on_ = on;
}

void TextOutput::QOut(std::string_view text) {
  if (console_on_) {
    // One write per line, from a buffer kept from line to line.
    console_line_.assign(1, '\n');
    console_line_.append(text);
    WriteAllOrDrop(STDOUT_FILENO, console_line_);
  }
  if (alternate_on_ && alternate_fd_ >= 0) {
    pending_ += '\n';
    pending_.append(text);
    if (pending_.size() >= kFlushBytes) FlushAlternate();
  }
}

void TextOutput::FlushAlternate() {
  if (alternate_fd_ >= 0 && !pending_.empty()) WriteAllOrDrop(alternate_fd_, pending_);
  pending_.clear();
}

void TextOutput::CloseAlternateFile() {
  FlushAlternate();
  if (alternate_fd_ >= 0) close(alternate_fd_);
  alternate_fd_ = -1;
}

}  // namespace tables
