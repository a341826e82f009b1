/*
 * Whole-file operations built on the file_io, own_files and file_release helpers, which turn
 * failures into Failure reports on the given sink. MemoRead reports nothing. MemoWrit and
 * CopyFileAppend go through the own-file writers and judge their WriteResult, and FErase removes
 * through RemoveReleasingLater.
 */
#include "tables/file_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tables/file_errors.h"
#include "tables/file_io.h"
#include "tables/file_release.h"
#include "tables/own_files.h"

namespace tables {

std::string MemoRead(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  ReadToEnd(fd, text);
  close(fd);
  return text;
}

bool MemoWrit(const std::string& name, const std::string& text, FailureSink& sink) {
  const WriteResult result = WriteOwnFile(name, text);
  if (result == WriteResult::kNotCreated) {
    // errno, read right after WriteOwnFile, is given as the reason the file could not be created.
    sink.Raise(Failure::General(Severity::kIo, 105, CreateErrorText(name, name, errno)));
  }
  return result == WriteResult::kWritten;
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
  const WriteResult result = AppendToOwnFile(target, [in](int out) { return CopyToEnd(in, out); });
  // The source stays open until the append has finished, because the copy callback reads from it.
  close(in);
  if (result != WriteResult::kWritten) sink.Raise(Failure::General(Severity::kRunTime, 321, "file '" + target + "'"));
}

}  // namespace tables
