// Removing or emptying a large file costs whoever drops its last reference
// the freeing of every page of it that the system still holds in memory: a
// run over the files of a run before would pay that for each of them. Here
// the name goes at once, as it always would, while a descriptor kept open
// on the old file is closed by a thread of its own, so that the freeing
// runs beside the run instead of in it.
#ifndef TABLES_FILE_RELEASE_H_
#define TABLES_FILE_RELEASE_H_

#include <sys/stat.h>

#include <string>

namespace tables {

// As unlink(2): 0, or -1 with errno set, and the name is gone either way
// the same. What the name held is freed later when it is a large regular
// file of no other name.
int RemoveReleasingLater(const std::string& path);

// A descriptor of the large regular file of one name, of this user's own,
// that `path` names, opened for writing (so that only a file that could
// have been written is ever replaced), with its status in `st`; -1 for
// anything else.
int OpenLargeOwnFileForWriting(const std::string& path, struct stat* st);

// Closes `fd` on the releasing thread (here, when that cannot be had).
void CloseLater(int fd);

// Waits until every file handed over so far is closed (for tests).
void WaitForReleases();

}  // namespace tables

#endif  // TABLES_FILE_RELEASE_H_
