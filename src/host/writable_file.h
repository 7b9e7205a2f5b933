// The seam every write of the run's two written files goes through: a file
// that takes bytes at an offset, is forced to the disk and is released. The
// host's File is one; tests put files that fail in its place.
#ifndef DIRVEX_HOST_WRITABLE_FILE_H_
#define DIRVEX_HOST_WRITABLE_FILE_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "errors/error.h"

namespace dirvex {

class WritableFile {
 public:
  // One write of at most `bytes.size()` bytes at `offset` (a file that
  // cannot seek, such as a FIFO, takes them at its end, which the log's
  // order keeps at `offset`). Returns the count stored, or -errno.
  virtual std::int64_t writeSome(std::int64_t offset,
                                 std::span<const std::uint8_t> bytes) noexcept = 0;

  // Forces what was written to the disk: 0, or the errno.
  virtual int sync() noexcept = 0;

  // Whether the file is a regular file (not a device, FIFO or socket).
  virtual bool isRegular() const noexcept = 0;

  // Releases the file: 0, or the errno of a failing close. The file is
  // released either way.
  virtual int release() noexcept = 0;

  // The file's name, as the errors tell it.
  virtual const std::string& path() const noexcept = 0;

  // From now on a write that would wait (a FIFO whose reader stopped)
  // fails with EAGAIN instead.
  virtual void stopWaiting() noexcept = 0;

 protected:
  ~WritableFile() = default;
};

// A write of a nonzero count that returns 0 stored nothing and would store
// nothing again: every write loop of the program, to a file or to the
// console, stops there and takes it as this errno, a lack of room, as on a
// full disk.
inline constexpr int kStoredNothing = ENOSPC;

// How a whole write went: the bytes stored, and 0 or the errno it stopped
// with (kStoredNothing, with `storedNothing`, for a write that stored
// nothing).
struct WriteOutcome {
  std::size_t stored = 0;
  int errnum = 0;
  bool storedNothing = false;
};

// Whether a write's errno tells a lack of room (a full disk, a used-up
// quota, the file-size limit), which a smaller write may get past.
bool lacksRoom(int errnum) noexcept;

// The error for a failed write to `file`, told with its name and reason.
Error writeFailure(const WritableFile& file, const WriteOutcome& outcome, Site site);

// Writes all of `bytes` at `offset`, again after a short count or EINTR; a
// write that stores nothing stops it with kStoredNothing. The only write
// loop of the run's two written files. When `interrupted` returns true (an
// ending signal came), an EINTR stops the loop with EINTR instead of being
// retried.
WriteOutcome writeFully(WritableFile& file, std::int64_t offset,
                        std::span<const std::uint8_t> bytes, bool (*interrupted)() = nullptr);

// Forces what was written to `file` to the disk, the file staying open; a
// failure is thrown as the error of `site`, as by commit().
void forceToDisk(WritableFile& file, Site site);

// Forces `file` to the disk and releases it (also when the sync fails); a
// failure of either is thrown as the error of `site`. A sync that a signal
// interrupts (EINTR) is made again. EROFS from the sync is reported for a
// regular file (its file system went read-only); EINVAL and EROFS pass for
// other files, which cannot be synced.
void commit(WritableFile& file, Site site);

}  // namespace dirvex

#endif  // DIRVEX_HOST_WRITABLE_FILE_H_
