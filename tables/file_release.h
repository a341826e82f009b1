// Dropping the last reference to a large file frees every page of it that
// the system still caches, and the run would wait for that: a run over the
// files of a run before frees tens of megabytes. Here the name goes, or is
// given a new file, at once, while a descriptor kept on the old file is
// closed on a thread of its own, which is joined as the program exits.
#ifndef TABLES_FILE_RELEASE_H_
#define TABLES_FILE_RELEASE_H_

#include <string>

namespace tables {

// A descriptor on the large regular file of one name under `path`, to be
// handed to ReleaseLater once the name has let go of it; -1 for anything
// else. Nothing but a regular file is opened.
int HoldForRelease(const std::string& path);

// As unlink(2), the file that the name held freed later when it is large.
int RemoveReleasingLater(const std::string& path);

// Closes `fd` on the releasing thread (here, when that cannot be had);
// nothing for -1.
void ReleaseLater(int fd);

}  // namespace tables

#endif  // TABLES_FILE_RELEASE_H_
