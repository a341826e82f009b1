#include "tables/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tables {
namespace {

bool OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now, so the lowest free number is `fd`.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0) close(opened);
    return false;
  }
  return true;
}

}  // namespace

bool PrepareStandardDescriptors() {
  // For the whole process and not only for the console's writes: a file
  // the run writes may be a pipe as well.
  std::signal(SIGPIPE, SIG_IGN);
  return OpenClosedStandardDescriptors();
}

}  // namespace tables
