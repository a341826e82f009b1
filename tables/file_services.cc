#include "tables/file_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "tables/file_errors.h"
#include "tables/file_release.h"
#include "tables/file_io.h"
#include "tables/own_files.h"

namespace tables {
namespace {

// A finished page runs to megabytes: large blocks copy it in a few system
// calls.
constexpr size_t kCopyBlockBytes = size_t{1} << 20;

}  // namespace

std::string MemoRead(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buf[65536];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

bool MemoWrit(const std::string& name, const std::string& text, FailureSink& sink) {
  const int fd = OpenOwnFile(name, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) {
    sink.Raise(Failure::General(Severity::kIo, 105, CreateErrorText(name, name, errno)));
    return false;
  }
  const bool whole = WriteAllBytes(fd, text.data(), text.size());
  return close(fd) == 0 && whole;
}

void FErase(const std::string& name, FailureSink& sink) {
  if (RemoveReleasingLater(name) != 0) {
    sink.Raise(Failure::General(Severity::kRunTime, 321, "file '" + name + "'"));
  }
}

void CopyFileAppend(const std::string& source, const std::string& target, FailureSink& sink) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    sink.Raise(Failure::General(Severity::kRunTime, 321, "file '" + source + "'"));
    return;
  }
  const int out = OpenOwnFile(target, O_WRONLY | O_CREAT | O_APPEND);
  if (out < 0) {
    close(in);
    sink.Raise(Failure::General(Severity::kRunTime, 321, "file '" + target + "'"));
    return;
  }
  const std::unique_ptr<char[]> buf(new char[kCopyBlockBytes]);
  bool ok = true;
  while (true) {
    const ssize_t n = read(in, buf.get(), kCopyBlockBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!WriteAllBytes(out, buf.get(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) sink.Raise(Failure::General(Severity::kRunTime, 321, "file '" + target + "'"));
}

}  // namespace tables
