#include "host/errno_map.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "errors/error.h"

namespace dirvex {
namespace {

TEST(ErrnoMap, Table) {
  struct Row {
    int errnum;
    FileOp op;
    int number;
  };
  const Row rows[] = {
      {ENOTDIR, FileOp::kOpen, err::kPathNotFound},
      {EISDIR, FileOp::kCreate, err::kPathFileAccess},
      {EACCES, FileOp::kOpen, err::kPathFileAccess},
      {EPERM, FileOp::kWrite, err::kPathFileAccess},
      {EBADF, FileOp::kWrite, err::kPathFileAccess},
      {EROFS, FileOp::kCreate, err::kPermissionDenied},
      {ETXTBSY, FileOp::kCreate, err::kPermissionDenied},
      {EAGAIN, FileOp::kWrite, err::kPermissionDenied},
      {ENOSPC, FileOp::kWrite, err::kDiskFull},
      {EDQUOT, FileOp::kWrite, err::kDiskFull},
      {EFBIG, FileOp::kWrite, err::kDiskFull},
      {ENOSPC, FileOp::kClose, err::kDiskFull},
      {ENOSPC, FileOp::kCreate, err::kTooManyFiles},  // no room for the new entry
      {EDQUOT, FileOp::kCreate, err::kTooManyFiles},
      {EIO, FileOp::kRead, err::kDeviceIoError},
      {EIO, FileOp::kClose, err::kDeviceIoError},
      {ENOSPC, FileOp::kRewrite, err::kTooManyFiles},
      // No free file handle: named for the list only.
      {EMFILE, FileOp::kRewrite, err::kTooManyFiles},
      {ENFILE, FileOp::kRewrite, err::kTooManyFiles},
      {EMFILE, FileOp::kCreate, err::kPathFileAccess},
      {ENFILE, FileOp::kOpen, err::kPathFileAccess},
      {ENAMETOOLONG, FileOp::kOpen, err::kBadFileName},
      // A socket or a FIFO without a reader refuses the open.
      {ENXIO, FileOp::kOpen, err::kPathFileAccess},
      {ENXIO, FileOp::kCreate, err::kPathFileAccess},
      {ENXIO, FileOp::kRewrite, err::kPathFileAccess},
      {ENXIO, FileOp::kWrite, err::kDeviceUnavailable},
      {ENODEV, FileOp::kOpen, err::kDeviceUnavailable},
      {ENOMEDIUM, FileOp::kOpen, err::kDiskNotReady},
      {EMEDIUMTYPE, FileOp::kOpen, err::kDiskMediaError},
      {EOVERFLOW, FileOp::kOpen, err::kPathFileAccess},  // an open that fails otherwise
      {EOVERFLOW, FileOp::kRead, err::kDeviceIoError},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(errorNumberFor(row.errnum, row.op, true), row.number) << "errno " << row.errnum;
  }
}

TEST(ErrnoMap, MissingFileOrDirectory) {
  EXPECT_EQ(errorNumberFor(ENOENT, FileOp::kOpen, true), err::kFileNotFound);
  EXPECT_EQ(errorNumberFor(ENOENT, FileOp::kOpen, false), err::kPathNotFound);
  EXPECT_EQ(errorNumberFor(ENOENT, FileOp::kCreate, false), err::kPathNotFound);
}

TEST(ErrnoMap, TheProbeTellsOnlyFoundFromNotFound) {
  EXPECT_EQ(errorNumberFor(ENOENT, FileOp::kProbe, true), err::kFileNotFound);
  EXPECT_EQ(errorNumberFor(ENOENT, FileOp::kProbe, false), err::kPathNotFound);
  EXPECT_EQ(errorNumberFor(ENOTDIR, FileOp::kProbe, true), err::kPathNotFound);
  EXPECT_EQ(errorNumberFor(EACCES, FileOp::kProbe, true), err::kPathFileAccess);
  EXPECT_EQ(errorNumberFor(EPERM, FileOp::kProbe, true), err::kPathFileAccess);
  EXPECT_EQ(errorNumberFor(ENXIO, FileOp::kProbe, true), err::kPathFileAccess);     // a socket
  EXPECT_EQ(errorNumberFor(EAGAIN, FileOp::kProbe, true), err::kPermissionDenied);  // a lease
  EXPECT_EQ(errorNumberFor(ELOOP, FileOp::kProbe, true), err::kFileNotFound);
  EXPECT_EQ(errorNumberFor(ELOOP, FileOp::kProbe, false), err::kPathNotFound);
  for (int other : {EMFILE, ENFILE, EIO, ENODEV, ENAMETOOLONG}) {
    EXPECT_EQ(errorNumberFor(other, FileOp::kProbe, true), err::kFileNotFound) << other;
  }
}

TEST(ErrnoMap, DirectoryPart) {
  EXPECT_TRUE(directoryPartExists("QMODEM.FON"));
  EXPECT_TRUE(directoryPartExists("/tmp/none-such"));
  EXPECT_TRUE(directoryPartExists("/x"));
  EXPECT_FALSE(directoryPartExists("/no-such-directory-here/x"));
}

}  // namespace
}  // namespace dirvex
