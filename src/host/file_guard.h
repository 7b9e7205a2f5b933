// What keeps a run from harming files: the write lock that keeps two
// programs from writing one file at once, the comparison with standard
// output and error, and the removal of an empty file the run created.
#ifndef DIRVEX_HOST_FILE_GUARD_H_
#define DIRVEX_HOST_FILE_GUARD_H_

#include <sys/stat.h>

#include "errors/error.h"
#include "host/env.h"
#include "host/file.h"

namespace dirvex {

// Locks `file`, when it is a regular file, for writing (an open-file-description lock, held
// until every descriptor of this open is closed), without waiting. A file
// another process holds locked is "Permission denied", and so is one
// whose name no longer leads to it once the lock is taken (another run
// removed or replaced it in between). Returns false when nothing was
// locked: the file is no regular file (a device is shared by every
// process), or its file system has no locks.
bool lockForWriting(File& file, Site site);

// True when `file` is a regular file, FIFO or pipe that is also
// standard output or standard error. Character devices are not compared.
bool isStandardOutputOrError(const File& file) noexcept;

// True when `st` is a regular file, FIFO or pipe that is also standard
// output or standard error.
bool isStandardOutputOrError(const struct stat& st, Env& env = Env::posix()) noexcept;

// Removes `file` by its name when it is still a regular file of length
// 0 and the name itself (not a link there) still gives this file's
// device and inode; for an empty file this run created and gives up. The
// file stays open. True when it was removed.
bool removeIfEmpty(const File& file) noexcept;

}  // namespace dirvex

#endif  // DIRVEX_HOST_FILE_GUARD_H_
