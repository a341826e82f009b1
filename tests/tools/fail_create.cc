// Preloaded into a run of the real binary to make the creation of one file
// go wrong: every temporary file whose name holds the text in
// TARNVEL_TEST_FAIL_CREATE is refused with ENOENT, as in a full or missing
// directory (as root no permission keeps a file from being created, so
// tests that need a creation to fail use this instead); one whose name
// holds the text in TARNVEL_TEST_KILL_AFTER_CREATE is made, and the run is
// killed at once, as a run stopped before that file took its place.
#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool Names(const char* setting, const char* name) {
  const char* text = std::getenv(setting);
  return text != nullptr && *text != '\0' && std::strstr(name, text) != nullptr;
}

using MkostempFn = int (*)(char*, int);

int Forward(const char* symbol, char* name, int flags) {
  if (Names("TARNVEL_TEST_FAIL_CREATE", name)) {
    errno = ENOENT;
    return -1;
  }
  const auto next = reinterpret_cast<MkostempFn>(dlsym(RTLD_NEXT, symbol));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const int fd = next(name, flags);
  if (fd >= 0 && Names("TARNVEL_TEST_KILL_AFTER_CREATE", name)) raise(SIGKILL);
  return fd;
}

}  // namespace

extern "C" int mkostemp(char* name, int flags) { return Forward("mkostemp", name, flags); }
extern "C" int mkostemp64(char* name, int flags) { return Forward("mkostemp64", name, flags); }
