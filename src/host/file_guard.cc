// What keeps a run from harming files: the write lock that keeps two
// programs from writing one file at once, the comparison with standard
// output and error, and the removal of an empty file the run created.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/file.h"

namespace dirvex {

bool File::lockForWriting(Site site) {
  const struct stat own = status(site);
  if (!S_ISREG(own.st_mode)) return false;
  bool locked = false;
  for (bool trying = true; trying;) {
    if (env_->lockForWriting(fd_) == 0) {
      locked = true;
      break;
    }
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
      case EACCES:
        throw Error(err::kPermissionDenied, site).about(path_, "is locked by another program");
      case ENOLCK:
      case EOPNOTSUPP:
      case EINVAL:  // a kernel without these locks
        trying = false;
        break;
      default:
        fail(errno, FileOp::kOpen, site);
    }
  }
  // The file may have been removed or replaced between the open and the
  // lock, by a run that held it then: the name must still lead here.
  struct stat named {};
  if (env_->nameStatus(path_, &named) != 0 || named.st_dev != own.st_dev ||
      named.st_ino != own.st_ino) {
    throw Error(err::kPermissionDenied, site).about(path_, "changed while it was being opened");
  }
  return locked;
}

bool File::isStandardOutputOrError() const noexcept {
  struct stat own {};
  return env_->fileStatus(fd_, &own) == 0 && isStandardOutputOrError(own, *env_);
}

bool File::isStandardOutputOrError(const struct stat& own, Env& env) noexcept {
  if (!(S_ISREG(own.st_mode) || S_ISFIFO(own.st_mode))) return false;
  for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (env.fileStatus(stream, &st) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino) {
      return true;
    }
  }
  return false;
}

bool File::removeIfEmpty() const noexcept {
  struct stat open {};
  struct stat named {};
  // The name itself, not what a link in its place would lead to.
  if (env_->fileStatus(fd_, &open) == 0 && S_ISREG(open.st_mode) && open.st_size == 0 &&
      env_->linkStatus(path_, &named) == 0 && S_ISREG(named.st_mode) &&
      named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
    return env_->unlink(path_) == 0;
  }
  return false;
}

}  // namespace dirvex
