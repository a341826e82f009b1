// libFuzzer target: arbitrary bytes as the export that the import reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/delimited_import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problems =
      fuzz_checks::CheckDelimitedImport(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problems.empty()) {
    std::fprintf(stderr, "delimited import check failed:\n%s", problems.c_str());
    std::abort();
  }
  return 0;
}
