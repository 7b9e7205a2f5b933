#include "host/file_guard.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/errno_map.h"

namespace dirvex {

bool lockForWriting(File& file, Site site) {
  Env& env = file.env();
  const std::string& path = file.path();
  const struct stat own = file.status(site);
  if (!S_ISREG(own.st_mode)) return false;
  bool locked = false;
  for (bool trying = true; trying;) {
    if (env.lockForWriting(file.descriptor()) == 0) {
      locked = true;
      break;
    }
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
      case EACCES:
        throw Error(err::kPermissionDenied, site).about(path, "is locked by another program");
      case ENOLCK:
      case EOPNOTSUPP:
      case EINVAL:  // a kernel without these locks
        trying = false;
        break;
      default: {
        const int errnum = errno;
        const bool dirExists = errnum == ENOENT ? directoryPartExists(path, env) : true;
        throw Error(errorNumberFor(errnum, FileOp::kOpen, dirExists), site)
            .about(path, std::strerror(errnum));
      }
    }
  }
  // The file may have been removed or replaced between the open and the
  // lock, by a run that held it then: the name must still lead here.
  struct stat named {};
  if (env.nameStatus(path, &named) != 0 || named.st_dev != own.st_dev ||
      named.st_ino != own.st_ino) {
    throw Error(err::kPermissionDenied, site).about(path, "changed while it was being opened");
  }
  return locked;
}

bool isStandardOutputOrError(const File& file) noexcept {
  struct stat own {};
  return file.env().fileStatus(file.descriptor(), &own) == 0 &&
         isStandardOutputOrError(own, file.env());
}

bool isStandardOutputOrError(const struct stat& own, Env& env) noexcept {
  if (!(S_ISREG(own.st_mode) || S_ISFIFO(own.st_mode))) return false;
  for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (env.fileStatus(stream, &st) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino) {
      return true;
    }
  }
  return false;
}

bool removeIfEmpty(const File& file) noexcept {
  Env& env = file.env();
  const std::string& path = file.path();
  struct stat open {};
  struct stat named {};
  // The name itself, not what a link in its place would lead to.
  if (env.fileStatus(file.descriptor(), &open) == 0 && S_ISREG(open.st_mode) && open.st_size == 0 &&
      env.linkStatus(path, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == open.st_dev &&
      named.st_ino == open.st_ino) {
    return env.unlink(path) == 0;
  }
  return false;
}

}  // namespace dirvex
