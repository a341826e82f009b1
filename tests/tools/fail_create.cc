// Preloaded into a run of the real binary to make the creation of one file
// fail as a full or missing directory would: every temporary file whose
// name holds the text in TARNVEL_TEST_FAIL_CREATE is refused with ENOENT.
// As root no permission keeps a file from being created, so tests that
// need a creation to fail use this instead.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool Refused(const char* name) {
  const char* text = std::getenv("TARNVEL_TEST_FAIL_CREATE");
  return text != nullptr && *text != '\0' && std::strstr(name, text) != nullptr;
}

using MkostempFn = int (*)(char*, int);

int Forward(const char* symbol, char* name, int flags) {
  if (Refused(name)) {
    errno = ENOENT;
    return -1;
  }
  const auto next = reinterpret_cast<MkostempFn>(dlsym(RTLD_NEXT, symbol));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return next(name, flags);
}

}  // namespace

extern "C" int mkostemp(char* name, int flags) { return Forward("mkostemp", name, flags); }
extern "C" int mkostemp64(char* name, int flags) { return Forward("mkostemp64", name, flags); }
