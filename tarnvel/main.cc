// tarnvel: builds the journal overlay map "map.htm" from the export
// "scopus.csv", the reference table "basic.dbf" and "header.txt" in the
// current directory. It reads no arguments (the platform takes its own
// switches from the front of the command line) and writes nothing of its own
// on the screen; a failure shows the run-time error box on standard error.
#include "tables/console.h"
#include "tables/heap_pages.h"
#include "tables/runtime.h"
#include "tables/standard_descriptors.h"
#include "tarnvel/routine.h"

int main(int argc, char** argv) {
  // Before anything is opened: no table may take the number of a closed
  // standard descriptor, and no write may end the run. Should a closed one
  // not open, there is no safe way to go on, nor anywhere to say so.
  if (!tables::PrepareStandardDescriptors()) return tables::kExitAborted;
  // The arguments after the platform's switches are the routine's, which
  // reads none of them.
  tables::TakePlatformSwitches(argc, argv);
  tables::UseLargeHeapPages();
  std::unique_ptr<tables::Console> console = tables::NewStandardConsole();
  tables::Runtime rt(*console);
  tarnvel::Tarnvel(rt);
  rt.Shutdown();
  return 0;
}
