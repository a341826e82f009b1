#include "tables/file_release.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tables {
namespace {

// Smaller files cost less to free than handing them over.
constexpr off_t kLargeBytes = off_t{256} << 10;

// The closing thread and what waits for it. Made once and never destroyed:
// the thread may still be closing a file while the program ends.
struct Releaser {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::vector<int> pending;
  bool started = false;
  bool busy = false;
};

Releaser& State() {
  static Releaser* const state = new Releaser;
  return *state;
}

void CloseHandedOver() {
  Releaser& r = State();
  std::vector<int> closing;
  std::unique_lock lock(r.mutex);
  for (;;) {
    r.wake.wait(lock, [&r] { return !r.pending.empty(); });
    closing.swap(r.pending);
    r.busy = true;
    lock.unlock();
    for (const int fd : closing) close(fd);
    closing.clear();
    lock.lock();
    r.busy = false;
    r.idle.notify_all();
  }
}

// A descriptor, opened with `access`, of the large regular file of one name
// that `path` names (and of this user's own, with `own_only`), its status in
// `st`; -1 for anything else. Nothing but a regular file is opened: opening
// a device or a FIFO can do things of its own.
int OpenLargeFile(const std::string& path, int access, bool own_only, struct stat* st) {
  struct stat named;
  if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_nlink != 1 ||
      named.st_size < kLargeBytes || (own_only && named.st_uid != geteuid())) {
    return -1;
  }
  const int fd = open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || st->st_ino != named.st_ino || st->st_dev != named.st_dev || !S_ISREG(st->st_mode) ||
      st->st_nlink != 1) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void CloseLater(int fd) {
  Releaser& r = State();
  std::unique_lock lock(r.mutex);
  try {
    if (!r.started) {
      r.pending.reserve(16);
      std::thread(CloseHandedOver).detach();
      r.started = true;
    }
    r.pending.push_back(fd);
  } catch (...) {
    lock.unlock();
    close(fd);
    return;
  }
  r.wake.notify_one();
}

int RemoveReleasingLater(const std::string& path) {
  struct stat st;
  const int fd = OpenLargeFile(path, O_RDONLY, false, &st);
  const int result = unlink(path.c_str());
  if (fd >= 0) {
    const int error = errno;
    if (result == 0) {
      CloseLater(fd);
    } else {
      close(fd);
    }
    errno = error;
  }
  return result;
}

int OpenLargeOwnFileForWriting(const std::string& path, struct stat* st) {
  return OpenLargeFile(path, O_WRONLY, true, st);
}

void WaitForReleases() {
  Releaser& r = State();
  std::unique_lock lock(r.mutex);
  r.idle.wait(lock, [&r] { return r.pending.empty() && !r.busy; });
}

}  // namespace tables
