// The run's writes to its two written files, the PMcomm file and the
// password list, go through one ordered log.
//
// Contract:
// - The caller adds the PMcomm records and the list's 512-byte blocks in
//   the order that writing each at once writes them, each at its own
//   offset and tagged with its kind (WriteKind). At every moment, killed
//   runs included, each file then holds a prefix of what writing each at
//   once leaves, and the two files a prefix of the same order.
// - Neighbours that lie back to back in one file may go out as one write;
//   a merged write that fails is made again one at a time from the one it
//   stopped in, and the log goes on one at a time for the rest of the run.
// - The first failure is the one told, at the site of the write it stopped
//   in; when the redo gets every other write it held through and stops at
//   the closing record, which it held too, at the closing record's. A lack
//   of room (lacksRoom()) whose redo goes through lets the run go on; after
//   any other failure the run ends with it and the closing record is not
//   written.
// - A text file (the list) hands its text over bit by bit (textTaken());
//   after a stop, closing it (closeText()) writes as much of its last text
//   as writing each at once would have written, and nothing more of a file
//   whose write failed.
// - Once an ending signal is kept, nothing waits any more: the first write
//   that cannot be made without waiting stops the log as a failed write
//   does (the writes before it are out, its file is given up, nothing more
//   is taken), and the log records that it stopped for the signal
//   (stoppedForSignal()). Nothing is thrown then: a kept signal never
//   becomes a failure of a file, and the caller stops for it at its next
//   look at the signal.
//
// Why it is built so (merging, the redo, the kinds, signals): doc/design.md,
// "The write log".
#ifndef DIRVEX_HOST_WRITE_LOG_H_
#define DIRVEX_HOST_WRITE_LOG_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "host/writable_file.h"

namespace dirvex {

// What a write is to the run; its kind alone decides what a stop leaves.
enum class WriteKind {
  kRecord,         // a record of the PMcomm file
  kClosingRecord,  // the record behind the last one, written only by a run that did not fail
  kListBlock,      // a 512-byte block of the list, or its last text
};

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

  // Adds the write of `bytes` of `kind` to `file` at `offset`, behind every
  // write added before, for the operation `site` (which a failure of this
  // write is told for); writes out what waits when the log is full, as
  // flush() does. After the run has failed, or the log stopped for a kept
  // signal, nothing is added.
  void add(WritableFile& file, std::int64_t offset, std::span<const std::uint8_t> bytes,
           WriteKind kind, Site site);

  // Writes out everything that waits, in order; the failure to tell is
  // thrown. A kept signal that stops it is no failure: it returns, the log
  // stopped (stoppedForSignal()).
  void flush();

  // On the way out of a failing step: writes out what waits, as writing
  // each at once would have before that step, and keeps the failure to
  // tell (failure()); never throws.
  void flushOnFailure() noexcept;

  // The number of writes added so far: the number the next write gets.
  std::uint64_t added() const noexcept { return added_; }

  // Once the log stopped (the run's failure thrown, or a kept signal): the
  // number of the first write that writing each at once would not have
  // made (the failing one, the one a redo stopped before, or the one that
  // could not go without waiting). Writes before it are out, none from it
  // on.
  const std::optional<std::uint64_t>& firstWriteNotMade() const noexcept { return firstNotMade_; }

  // The text file `file` has taken text up to byte `end` now, behind the
  // writes added so far.
  void textTaken(const WritableFile& file, std::uint64_t end);

  // How far the text of `file` is written: the end of its last block out.
  std::uint64_t textWritten(const WritableFile& file) const noexcept;

  // Closing the text file `file`, whose text from byte `from` on is
  // `text`: writes its last text as writing each at once would have. When
  // the run has not stopped, that is all its text behind its last block,
  // written out with everything that waits. After a stop it is the text
  // taken before the first write not made, as far as it is not written
  // yet, and nothing when the failed write was one of `file`'s. Returns
  // false when `file` is given up, keeping what fitted: after its own
  // failed write, or when a kept ending signal breaks off a wait of its
  // last text or finds it could not go without one (the log has then
  // stopped for the signal). A failure is thrown for `site`.
  bool closeText(WritableFile& file, std::uint64_t from, std::span<const std::uint8_t> text,
                 Site site);

  // Whether nothing waits.
  bool idle() const noexcept { return writes_.empty(); }

  // Whether a write to `file` still waits.
  bool waiting(const WritableFile& file) const noexcept;

  // Whether the write that stopped the log (failed, or could not go without
  // waiting after a kept signal) was one to `file`, which is then given up
  // at once, keeping what fitted.
  bool failedWriteTo(const WritableFile& file) const noexcept { return failedFile_ == &file; }

  // Whether a kept ending signal stopped the log: a write could not be made
  // without waiting. The log takes nothing more then, as after a failure.
  bool stoppedForSignal() const noexcept { return stoppedForSignal_; }

  // The failure that flushOnFailure() met, which comes before the step's own.
  const std::optional<Error>& failure() const noexcept { return flushFailure_; }

  // Writes out on the way out of a scope that an exception leaves.
  class FlushOnFailure {
   public:
    explicit FlushOnFailure(WriteLog& log) noexcept : log_(log) {}
    FlushOnFailure(const FlushOnFailure&) = delete;
    FlushOnFailure& operator=(const FlushOnFailure&) = delete;
    FlushOnFailure(FlushOnFailure&&) = delete;
    FlushOnFailure& operator=(FlushOnFailure&&) = delete;
    ~FlushOnFailure() {
      if (std::uncaught_exceptions() > exceptions_) log_.flushOnFailure();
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
    WriteKind kind;
    Site site;
  };

  // The first failure met by a write of several, told once the redo is
  // through unless the redo got past a lack of room.
  struct Failure {
    Error error;
    WriteOutcome outcome;
    bool lackOfRoom = false;
    std::size_t end = 0;  // behind the writes the failed write held
  };

  // What the log knows of a text file's text.
  struct TextFile {
    const WritableFile* file;
    std::uint64_t handedOver = 0;  // behind its last block added
    std::uint64_t written = 0;     // behind its last block out
    // Where its text ended after each textTaken(): the write added next
    // then, and the end. Those within what is written are dropped.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> taken;
  };

  TextFile& textFile(const WritableFile& file);
  const TextFile* findTextFile(const WritableFile& file) const noexcept;
  void madeOut(std::size_t from, std::size_t to) noexcept;
  bool writeDueText(WritableFile& file, std::int64_t offset, std::span<const std::uint8_t> bytes,
                    Site site);
  void writeOut();
  std::size_t runEnd(std::size_t first) const;
  [[noreturn]] void fail(const Error& error, const WritableFile* file, std::size_t stop);
  void giveUp(std::size_t stop) noexcept;
  bool signalled() noexcept;

  std::vector<Write> writes_;
  std::vector<std::uint8_t> bytes_;
  bool (*interrupted_)();
  bool oneAtATime_ = false;  // a write of several failed
  bool failed_ = false;      // the log stopped: nothing more is written
  bool notWaiting_ = false;  // the files were told to stop waiting
  bool stoppedForSignal_ = false;
  const WritableFile* failedFile_ = nullptr;
  std::uint64_t added_ = 0;
  std::optional<std::uint64_t> firstNotMade_;
  std::optional<Error> flushFailure_;
  std::vector<TextFile> textFiles_;
};

}  // namespace dirvex

#endif  // DIRVEX_HOST_WRITE_LOG_H_
