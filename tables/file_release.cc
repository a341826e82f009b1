/*
 * Lets a large file's name go at once while the close that frees its cached pages runs on a
 * background thread. HoldForRelease opens the file only when it is regular, has a single link and
 * is at least kLargeBytes, and the caller then drops the name and passes the descriptor to
 * ReleaseLater. Releaser starts its thread on the first Close and queues descriptors under its
 * mutex. At exit, the static instance's destructor lets the thread close what is queued, then
 * joins it.
 */
#include "tables/file_release.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tables/file_io.h"

namespace tables {
namespace {

// Smaller files cost less to free than handing them over.
constexpr off_t kLargeBytes = off_t{256} << 10;

// The closing thread, joined when the program ends.
class Releaser {
 public:
  ~Releaser() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Close(int fd) {
    std::unique_lock lock(mutex_);
    try {
      // If starting the thread or queuing throws, the descriptor is closed right here, so it is
      // never lost.
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
      pending_.push_back(fd);
    } catch (...) {
      lock.unlock();
      close(fd);
      return;
    }
    lock.unlock();
    wake_.notify_one();
  }

 private:
  void Run() {
    std::vector<int> closing;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      // The queue is empty here only when stopping, so every queued descriptor is closed before
      // the thread returns.
      if (pending_.empty()) return;
      closing.swap(pending_);
      lock.unlock();
      for (const int fd : closing) close(fd);
      closing.clear();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<int> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

Releaser& TheReleaser() {
  static Releaser releaser;
  return releaser;
}

}  // namespace

int HoldForRelease(const std::string& path) {
  struct stat named;
  // With a second link, unlinking this name would not free the file, so holding it gains nothing.
  if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_nlink != 1 ||
      named.st_size < kLargeBytes) {
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened;
  // Checks that the opened file is the one lstat saw, in case the name changed in between.
  if (fstat(fd, &opened) != 0 || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
    close(fd);
    return -1;
  }
  return fd;
}

int RemoveReleasingLater(const std::string& path) {
  const int old = HoldForRelease(path);
  const int result = unlink(path.c_str());
  if (result == 0) {
    ReleaseLater(old);
  } else if (old >= 0) {
    CloseKeepingErrno(old);
  }
  return result;
}

void ReleaseLater(int fd) {
  if (fd >= 0) TheReleaser().Close(fd);
}

}  // namespace tables
