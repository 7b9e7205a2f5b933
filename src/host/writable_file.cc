/*
 * Turns single writes, syncs and closes of a WritableFile into whole results. writeFully returns
 * how far it got and leaves the reaction to its caller, who can hand the outcome to writeFailure,
 * while forceToDisk and commit throw. commit releases the file, so it comes last.
 */
#include "host/writable_file.h"

#include <cerrno>
#include <cstring>

#include "host/errno_map.h"

namespace dirvex {

WriteOutcome writeFully(WritableFile& file, std::int64_t offset,
                        std::span<const std::uint8_t> bytes, bool (*interrupted)()) {
  WriteOutcome outcome;
  while (outcome.stored < bytes.size()) {
    // After 3 of 10 bytes are stored at offset 100, the next call writes the other 7 at 103.
    const std::int64_t n = file.writeSome(offset + static_cast<std::int64_t>(outcome.stored),
                                          bytes.subspan(outcome.stored));
    if (n < 0) {
      const auto errnum = static_cast<int>(-n);
      if (errnum == EINTR && !(interrupted && interrupted())) continue;
      outcome.errnum = errnum;
      // stored still counts the bytes written before the failure, so a caller can resume from
      // there.
      return outcome;
    }
    if (n == 0) {
      outcome.errnum = kStoredNothing;
      outcome.storedNothing = true;
      return outcome;
    }
    outcome.stored += static_cast<std::size_t>(n);
  }
  return outcome;
}

bool lacksRoom(int errnum) noexcept {
  return errnum == ENOSPC || errnum == EDQUOT || errnum == EFBIG;
}

Error writeFailure(const WritableFile& file, const WriteOutcome& outcome, Site site) {
  // kStoredNothing equals ENOSPC, so only the storedNothing flag tells the two reasons apart.
  return Error(errorNumberFor(outcome.errnum, FileOp::kWrite, true), site)
      .about(file.path(),
             outcome.storedNothing ? "the write stored nothing" : std::strerror(outcome.errnum));
}

namespace {

// Forces `file` to the disk: 0, or the errno to tell.
int syncFailure(WritableFile& file) noexcept {
  int synced = file.sync();
  while (synced == EINTR) synced = file.sync();
  // ENOTSUP passes even for a regular file.
  const bool passes = synced == 0 || synced == ENOTSUP ||
                      (!file.isRegular() && (synced == EINVAL || synced == EROFS));
  return passes ? 0 : synced;
}

Error syncError(const WritableFile& file, int errnum, Site site) {
  return Error(errorNumberFor(errnum, FileOp::kWrite, true), site)
      .about(file.path(), std::strerror(errnum));
}

}  // namespace

void forceToDisk(WritableFile& file, Site site) {
  if (const int failed = syncFailure(file)) throw syncError(file, failed, site);
}

void commit(WritableFile& file, Site site) {
  const int failed = syncFailure(file);
  // Released before either throw; a sync failure takes precedence over a close failure.
  const int released = file.release();
  if (failed != 0) throw syncError(file, failed, site);
  if (released != 0 && released != EINTR) {
    throw Error(errorNumberFor(released, FileOp::kClose, true), site)
        .about(file.path(), std::strerror(released));
  }
}

}  // namespace dirvex
