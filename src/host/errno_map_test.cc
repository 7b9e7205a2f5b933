/*
 * Checks errorNumberFor() from two sides. Some tests provoke real failures with system calls on
 * files, pipes and devices, and pass on the errno the kernel gave, so they also confirm which
 * errno a condition produces. The others feed errno values in directly, for conditions that are
 * hard to bring about, such as a full inode table or a lease. Tables of rows drive the larger
 * tests, and each message names the row that failed.
 */
#include "host/errno_map.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "errors/error.h"
#include "host/file.h"
#include "support/temp_dir.h"

namespace dirvex {
namespace {

// Failures the host really gives, each for the condition that the error
// number stands for.
TEST(ErrnoMap, TheHostsOwnFailures) {
  testing::TempDir dir;
  dir.write("file", "x");
  dir.makeDirectory("directory");
  // The link points to its own name, so resolving it ends in ELOOP.
  ASSERT_EQ(::symlink("loop", dir.path("loop").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  const std::string socketPath = dir.path("socket");
  ASSERT_NO_FATAL_FAILURE(testing::makeSocket(socketPath));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Writing through this descriptor gives EBADF, whatever the file's permission bits say, so the
  // row also holds when the tests run as root.
  const int readOnly = ::open(dir.path("file").c_str(), O_RDONLY);
  // Each write to /dev/full fails with ENOSPC, which stands in for a disk without room.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(readOnly, 0);
  ASSERT_GE(full, 0);
  const char byte = 'x';
  // One byte more than a single name may have; the limit applies to the last component alone, so
  // the open fails with ENAMETOOLONG.
  const std::string tooLong = dir.path(std::string(NAME_MAX + 1, 'n'));

  struct Row {
    const char* what;
    std::string path;  // the name the call worked on
    FileOp op;
    int number;
    // Deferred, so that the call runs in the loop below, right before its errno is read. The long
    // result holds both the int of open() and the ssize_t of the writes.
    std::function<long()> call;
  };
  // The paths matter for ENOENT: "none" lies in an existing directory and gives file not found,
  // while "none/x" has a missing directory part and gives path not found. O_NONBLOCK makes the
  // FIFO's open fail with ENXIO at once; without it the test would wait for a reader.
  const Row rows[] = {
      {"a missing file", dir.path("none"), FileOp::kOpen, err::kFileNotFound,
       [&] { return ::open(dir.path("none").c_str(), O_RDONLY); }},
      {"a missing directory", dir.path("none/x"), FileOp::kCreate, err::kPathNotFound,
       [&] { return ::open(dir.path("none/x").c_str(), O_RDWR | O_CREAT, 0644); }},
      {"a file as a directory", dir.path("file/x"), FileOp::kOpen, err::kPathNotFound,
       [&] { return ::open(dir.path("file/x").c_str(), O_RDONLY); }},
      {"links in a loop", dir.path("loop"), FileOp::kOpen, err::kPathNotFound,
       [&] { return ::open(dir.path("loop").c_str(), O_RDONLY); }},
      {"a directory of that name", dir.path("directory"), FileOp::kCreate, err::kPathFileAccess,
       [&] { return ::open(dir.path("directory").c_str(), O_RDWR | O_CREAT, 0644); }},
      {"a name too long", tooLong, FileOp::kOpen, err::kBadFileName,
       [&] { return ::open(tooLong.c_str(), O_RDONLY); }},
      {"a socket", socketPath, FileOp::kOpen, err::kPathFileAccess,
       [&] { return ::open(socketPath.c_str(), O_RDONLY | O_NONBLOCK); }},
      {"a FIFO without a reader", dir.path("fifo"), FileOp::kRewrite, err::kPathFileAccess,
       [&] { return ::open(dir.path("fifo").c_str(), O_WRONLY | O_NONBLOCK); }},
      {"a write to a file open for reading", dir.path("file"), FileOp::kWrite, err::kPathFileAccess,
       [&] { return ::pwrite(readOnly, &byte, 1, 0); }},
      {"a write at a position of a pipe", "pipe", FileOp::kWrite, err::kPathFileAccess,
       [&] { return ::pwrite(pipeFds[1], &byte, 1, 0); }},
      {"a write to a full disk", "/dev/full", FileOp::kWrite, err::kDiskFull,
       [&] { return ::write(full, &byte, 1); }},
  };
  for (const Row& row : rows) {
    errno = 0;
    const long result = row.call();
    // Saved at once, because the close, the path check and the message below may all change errno.
    const int errnum = errno;
    if (result >= 0) ::close(static_cast<int>(result));
    ASSERT_LT(result, 0) << row.what << " did not fail";
    EXPECT_EQ(errorNumberFor(errnum, row.op, directoryPartExists(row.path)), row.number)
        << row.what << ": " << std::strerror(errnum);
  }
  for (int fd : {pipeFds[0], pipeFds[1], readOnly, full}) ::close(fd);
}

// Beyond the file-size limit a write fails with EFBIG once SIGXFSZ is
// ignored, as the program has it: no room left.
TEST(ErrnoMap, AWriteBeyondTheFileSizeLimit) {
  testing::TempDir dir;
  const std::string path = dir.path("limited");
  // The limit is set in a child, since it would hold for all later writes of the process and a
  // lowered hard limit cannot be raised again without privilege. The child reports by its exit
  // status, as a gtest failure recorded there would not reach the parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Without this the signal's default action would kill the child before pwrite() could return.
    failWritesBeyondFileSizeLimit();
    const struct rlimit limit { 10, 10 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string bytes(20, 'x');
    // The write starts at byte 10, exactly at the limit, so not one byte fits and it fails with
    // EFBIG. Started at 0, the same 20 bytes would give a short count of 10 and no error. A failed
    // open also ends here: pwrite() on -1 gives EBADF, and the child exits with 1.
    const bool refused = ::pwrite(fd, bytes.data(), bytes.size(), 10) < 0 && errno == EFBIG;
    ::_exit(refused && errorNumberFor(EFBIG, FileOp::kWrite, true) == err::kDiskFull ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to be
  // ruled out first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The failures whose meaning depends on the operation.
TEST(ErrnoMap, WhereTheOperationDecides) {
  struct Row {
    int errnum;
    FileOp op;
    int number;
  };
  const Row rows[] = {
      // No room: for a write the disk is full, for a new file its
      // directory has no free entry.
      {ENOSPC, FileOp::kWrite, err::kDiskFull},
      {EDQUOT, FileOp::kWrite, err::kDiskFull},
      {EFBIG, FileOp::kWrite, err::kDiskFull},
      {ENOSPC, FileOp::kClose, err::kDiskFull},
      {ENOSPC, FileOp::kCreate, err::kTooManyFiles},
      {EDQUOT, FileOp::kCreate, err::kTooManyFiles},
      {ENOSPC, FileOp::kRewrite, err::kTooManyFiles},
      // No free file handle: named for the list only.
      {EMFILE, FileOp::kRewrite, err::kTooManyFiles},
      {ENFILE, FileOp::kRewrite, err::kTooManyFiles},
      {EMFILE, FileOp::kCreate, err::kPathFileAccess},
      {ENFILE, FileOp::kOpen, err::kPathFileAccess},
      // A socket or a FIFO without a reader refuses the open; a write to a
      // device that is gone finds no device.
      {ENXIO, FileOp::kOpen, err::kPathFileAccess},
      {ENXIO, FileOp::kCreate, err::kPathFileAccess},
      {ENXIO, FileOp::kRewrite, err::kPathFileAccess},
      {ENXIO, FileOp::kWrite, err::kDeviceUnavailable},
      // A failure without a number of its own: an open that fails, or an
      // error the disk reports.
      {EOVERFLOW, FileOp::kOpen, err::kPathFileAccess},
      {EOVERFLOW, FileOp::kRead, err::kDeviceIoError},
  };
  for (const Row& row : rows) {
    // The directory counts as existing throughout; for these rows the argument changes nothing,
    // since none of them is ENOENT or a probe.
    EXPECT_EQ(errorNumberFor(row.errnum, row.op, true), row.number)
        << std::strerror(row.errnum) << ", operation " << static_cast<int>(row.op);
  }
}

// ENOENT is decided before the operation is looked at, so the last argument alone picks the
// number.
TEST(ErrnoMap, MissingFileOrDirectory) {
  EXPECT_EQ(errorNumberFor(ENOENT, FileOp::kOpen, true), err::kFileNotFound);
  EXPECT_EQ(errorNumberFor(ENOENT, FileOp::kOpen, false), err::kPathNotFound);
  EXPECT_EQ(errorNumberFor(ENOENT, FileOp::kCreate, false), err::kPathNotFound);
}

// A probe is answered before the general table is reached, so the same errno can give another
// number than for an open: ELOOP with an existing directory is file not found here, but path not
// found for kOpen.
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
  // These take the probe's default branch. EIO and ENAMETOOLONG, for example, have table rows of
  // their own that a probe must not reach.
  for (int other : {EMFILE, ENFILE, EIO, ENODEV, ENAMETOOLONG}) {
    EXPECT_EQ(errorNumberFor(other, FileOp::kProbe, true), err::kFileNotFound) << other;
  }
}

}  // namespace
}  // namespace dirvex
