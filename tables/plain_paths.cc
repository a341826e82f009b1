#include "tables/plain_paths.h"

namespace tables {
namespace {

// Set before any thread starts, and only read after: it needs no lock.
bool plain_paths_only = false;

}  // namespace

bool PlainPathsOnly() { return plain_paths_only; }

void SetPlainPathsOnly(bool on) { plain_paths_only = on; }

}  // namespace tables
