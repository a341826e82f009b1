#include "tables/text_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tables {
namespace {

constexpr size_t kFlushBytes = 1 << 16;

bool HasExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

void WriteAllOrDrop(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk: the rest of the lines are lost
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void TextOutput::SetAlternateFile(const std::string& name, FailureSink& sink) {
  CloseAlternateFile();
  if (name.empty()) {
    alternate_on_ = false;
    return;
  }
  const std::string path = HasExtension(name) ? name : name + ".txt";
  alternate_fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (alternate_fd_ < 0) sink.Raise(Failure::General(Severity::kIo, 101, "file '" + name + "'"));
}

void TextOutput::SetAlternate(bool on) {
  if (alternate_fd_ >= 0) alternate_on_ = on;
}

void TextOutput::QOut(std::string_view text) {
  if (console_on_) {
    std::string line = "\n";
    line.append(text);
    WriteAllOrDrop(STDOUT_FILENO, line);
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
