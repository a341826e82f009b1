// libFuzzer target: arbitrary bytes as a table file that the runtime opens,
// reads, writes, packs and closes.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/table_open_check.h"

namespace {

// One scratch directory for the whole run, removed when the process exits.
const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string name = (std::filesystem::temp_directory_path() / "fuzz_table_open.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return std::filesystem::path(name);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problems = fuzz_checks::CheckTableOpen(
      std::string_view(reinterpret_cast<const char*>(data), size), ScratchDir());
  if (!problems.empty()) {
    std::fprintf(stderr, "table open check failed:\n%s", problems.c_str());
    std::abort();
  }
  return 0;
}
