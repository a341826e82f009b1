// tarnvel: builds the journal overlay map "map.htm" from the export
// "scopus.csv", the reference table "basic.dbf" and "header.txt" in the
// current directory. It reads no arguments and writes nothing of its own on
// the screen; a failure shows the run-time error box on standard error.
#include <cerrno>
#include <cstdlib>

#include "tables/console.h"
#include "tables/heap_pages.h"
#include "tables/runtime.h"
#include "tables/standard_descriptors.h"
#include "tarnvel/routine.h"

int main() {
  // Before anything is opened: no table may take the number of a closed
  // standard descriptor, and no write may end the run. Should a closed one
  // not open, there is no safe way to go on, nor anywhere to say so.
  if (!tables::PrepareStandardDescriptors()) return tables::kExitAborted;
  tables::UseLargeHeapPages();
  std::unique_ptr<tables::Console> console = tables::NewStandardConsole();
  tables::Runtime rt(*console);
  // Exports at least this many bytes are imported deferred; a tuning knob
  // that also lets both ways of importing be run on the same input.
  if (const char* bytes = std::getenv("TARNVEL_DEFERRED_IMPORT_BYTES")) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(bytes, &end, 10);
    if (*bytes >= '0' && *bytes <= '9' && end != bytes && *end == '\0' && errno == 0) {
      rt.SetDeferredImportBytes(value);
    }
  }
  tarnvel::Tarnvel(rt);
  rt.Shutdown();
  return 0;
}
