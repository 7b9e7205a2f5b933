// The run's writes to its two written files, the PMcomm file and the
// password list, go through one ordered log.
//
// Order. What any run leaves, failing and killed runs included, must be what
// writing each PMcomm record at once, and each 512-byte block of the list as
// soon as it is full, leaves at some moment. So the run adds the records
// and blocks to the log in just that order, each at its own offset (a
// block is written at the list's offset for it, never at the file
// position), and the log writes them out in that order. Nothing is ever
// cut back: at every moment each file holds a prefix of what writing each
// at once leaves, and a SIGKILL, an OOM kill or a crash at any moment
// leaves the two files a prefix of the same order.
//
// Merging. Records wait until 64 KiB are waiting; then a run of neighbours
// in the log that lie back to back in one file goes out as one write, so a
// run without the list makes a write per 537 records, and one with it a
// write per list block and one per the records between two blocks.
//
// Redo. A file system may refuse a large write whole for one block it
// cannot have, and a merged write may store less than writing each at once
// would have. So when a write of several fails, whatever its errno, the log
// writes again one record or block at a time from the one it stopped in,
// and goes on one at a time for the rest of the run: a full disk stops at
// the very record or block where writing each at once stops. The first
// failure is the one told. A failure for lack of room (ENOSPC, EDQUOT,
// EFBIG) whose redo of the failed write goes through lets the run go on;
// one whose redo fails is told where the redo stops. After any other
// failure, the redo writes everything that waits and the run ends with
// that failure, as writing each at once ends when the next write fails;
// the closing record is not written then (a run that fails has none), and
// a failure of the PMcomm file is told as the closing record's when the
// redo reaches it. A write of one record or block that fails ends the run;
// after it, only the list's last text is written when the list is closed,
// as far as writing each at once would have taken it.
//
// Signals. Once an ending signal is kept, a write that waits returns and
// the log writes what waits without waiting (the files stop waiting); the
// first write that cannot be made so stops the log as a failed write does
// (stoppedAt(), failedOn() its file), and the step throws EndingSignal.
// Closing the list then writes its last text as after any stop, unless the
// list is the file that waited.
#ifndef DIRVEX_HOST_WRITE_LOG_H_
#define DIRVEX_HOST_WRITE_LOG_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "errors/error.h"
#include "host/writable_file.h"

namespace dirvex {

class WriteLog {
 public:
  // Writes wait until this many bytes wait.
  static constexpr std::size_t kCapacity = std::size_t{64} * 1024;

  // `interrupted` tells whether an ending signal is kept.
  explicit WriteLog(bool (*interrupted)() = nullptr) : interrupted_(interrupted) {
    bytes_.reserve(kCapacity);
  }
  WriteLog(const WriteLog&) = delete;
  WriteLog& operator=(const WriteLog&) = delete;
  WriteLog(WriteLog&&) = delete;
  WriteLog& operator=(WriteLog&&) = delete;
  ~WriteLog() = default;

  // Adds the write of `bytes` to `file` at `offset`, behind every write
  // added before, for the operation `site`; writes out what waits when the
  // log is full. After the run has failed, nothing is added.
  void add(WritableFile& file, std::int64_t offset, std::span<const std::uint8_t> bytes, Site site);

  // Writes out everything that waits, in order; the failure to tell is
  // thrown (EndingSignal when a kept signal stops it).
  void flush();

  // On the way out of a failing step: writes out what waits, as writing
  // each at once would have before that step, and keeps the failure to
  // tell (failure()); never throws.
  void settle() noexcept;

  // The number of writes added so far: the number the next write gets.
  std::uint64_t added() const noexcept { return added_; }

  // After the run's failure was thrown: the number of the first write that
  // writing each at once would not have made (the failing one, or the one
  // a redo stopped before). Writes before it are out, none from it on.
  const std::optional<std::uint64_t>& stoppedAt() const noexcept { return stoppedAt_; }

  // After the stop: the one write that closing a file still makes, as
  // writing each at once makes it when the run has failed (the list's
  // last text). A failure is thrown.
  void writeAfterStop(WritableFile& file, std::int64_t offset, std::span<const std::uint8_t> bytes,
                      Site site);

  // The number of the first write that waits: those before it are out.
  std::uint64_t firstWaiting() const noexcept { return added_ - writes_.size(); }

  // Whether nothing waits.
  bool idle() const noexcept { return writes_.empty(); }

  // Whether a write to `file` still waits.
  bool waiting(const WritableFile& file) const noexcept;

  // Whether the failure thrown was a write to `file`, which is then given
  // up at once, keeping what fitted.
  bool failedOn(const WritableFile& file) const noexcept { return failedFile_ == &file; }

  // The failure that settle() met, which comes before the step's own.
  const std::optional<Error>& failure() const noexcept { return settleFailure_; }

  // Writes out on the way out of a scope that an exception leaves.
  class Settling {
   public:
    explicit Settling(WriteLog& log) noexcept : log_(log) {}
    Settling(const Settling&) = delete;
    Settling& operator=(const Settling&) = delete;
    Settling(Settling&&) = delete;
    Settling& operator=(Settling&&) = delete;
    ~Settling() {
      if (std::uncaught_exceptions() > exceptions_) log_.settle();
    }

   private:
    WriteLog& log_;
    int exceptions_ = std::uncaught_exceptions();
  };

 private:
  struct Write {
    WritableFile* file;
    std::int64_t offset;
    std::size_t begin;  // in bytes_
    std::size_t size;
    Site site;
  };

  void writeOut();
  std::size_t runEnd(std::size_t first) const;
  [[noreturn]] void fail(const Error& error, const WritableFile* file, std::size_t stop);
  [[noreturn]] void giveUp(std::size_t stop);
  bool signalled() noexcept;

  std::vector<Write> writes_;
  std::vector<std::uint8_t> bytes_;
  bool (*interrupted_)();
  bool oneAtATime_ = false;  // a write of several failed
  bool failed_ = false;      // the run's failure was thrown: nothing more is written
  bool notWaiting_ = false;  // the files were told to stop waiting
  const WritableFile* failedFile_ = nullptr;
  std::uint64_t added_ = 0;
  std::optional<std::uint64_t> stoppedAt_;
  std::optional<Error> settleFailure_;
};

}  // namespace dirvex

#endif  // DIRVEX_HOST_WRITE_LOG_H_
