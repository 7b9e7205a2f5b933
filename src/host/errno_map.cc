#include "host/errno_map.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>

#include "errors/error.h"

namespace dirvex {

namespace {

struct ErrnoRow {
  int errnum;
  int number;
};

// The one mapping table. ENOENT is decided apart (file or directory
// missing), and so are the few rows that depend on the operation.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOTDIR, err::kPathNotFound},   // a directory part is a file
    {ELOOP, err::kPathNotFound},     // the name cannot be resolved
    {EISDIR, err::kPathFileAccess},  // the name belongs to a directory
    {EACCES, err::kPathFileAccess},  // access refused
    {EPERM, err::kPathFileAccess},
    {EBADF, err::kPathFileAccess},   // written where only reading was allowed
    {ESPIPE, err::kPathFileAccess},  // no byte positions (a pipe)
    {EINVAL, err::kPathFileAccess},
    {EROFS, err::kPermissionDenied},    // the host's write protection
    {ETXTBSY, err::kPermissionDenied},  // sharing conflict
    {EAGAIN, err::kPermissionDenied},   // lock conflict
    {EBUSY, err::kPermissionDenied},
    {ENOSPC, err::kDiskFull},
    {EDQUOT, err::kDiskFull},
    {EFBIG, err::kDiskFull},
    {EIO, err::kDeviceIoError},
    {ENAMETOOLONG, err::kBadFileName},
    {ENXIO, err::kDeviceUnavailable},
    {ENODEV, err::kDeviceUnavailable},
    {ENOMEDIUM, err::kDiskNotReady},
    {EMEDIUMTYPE, err::kDiskMediaError},
};

}  // namespace

int errorNumberFor(int errnum, FileOp op, bool directoryExists) noexcept {
  if (errnum == ENOENT) {
    return directoryExists ? err::kFileNotFound : err::kPathNotFound;
  }
  if (op == FileOp::kProbe) {
    // The probe only tells found from not found; a missing directory and
    // refused access are its only other outcomes. Every other refusal,
    // such as no free file handle, says nothing about the file: not found.
    switch (errnum) {
      case ENOTDIR:
        return err::kPathNotFound;
      case ELOOP:
        // Links that lead nowhere, like a dangling link: in the last
        // component no file, in the directory part no directory.
        return directoryExists ? err::kFileNotFound : err::kPathNotFound;
      case EACCES:
      case EPERM:
      case ENXIO:
        // Refused access, or a socket: a name that is there but is no file
        // to open, as a directory of that name is not.
        return err::kPathFileAccess;
      case EAGAIN:
        // Held under a lease by another program: the file is locked.
        return err::kPermissionDenied;
      default:
        return err::kFileNotFound;
    }
  }
  const bool isOpen = op == FileOp::kOpen || op == FileOp::kCreate || op == FileOp::kRewrite;
  if (isOpen) {
    switch (errnum) {
      case ENOSPC:
      case EDQUOT:
        // No room for a new directory entry or inode.
        if (op != FileOp::kOpen) return err::kTooManyFiles;
        break;
      case EMFILE:
      case ENFILE:
        // No free file handle: the list names it; for a directory file it
        // is one of the failures without a number of their own.
        return op == FileOp::kRewrite ? err::kTooManyFiles : err::kPathFileAccess;
      case ENXIO:
        // A socket, or a FIFO without a reader: the file is there but
        // refuses the open.
        return err::kPathFileAccess;
      default:
        break;
    }
  }
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.errnum == errnum) return row.number;
  }
  return isOpen ? err::kPathFileAccess : err::kDeviceIoError;
}

}  // namespace dirvex
