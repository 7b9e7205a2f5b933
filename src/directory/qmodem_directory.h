// The reader of one Qmodem dialing directory file. The file is only read.
#ifndef DIRVEX_DIRECTORY_QMODEM_DIRECTORY_H_
#define DIRVEX_DIRECTORY_QMODEM_DIRECTORY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "directory/qmodem_entry.h"
#include "directory/record_numbers.h"
#include "host/file.h"

namespace dirvex {

class QmodemDirectory {
 public:
  // Opens an existing file for reading only; a missing file is not created
  // ("File not found", or "Path not found" for a missing directory). A
  // directory or a terminal of that name is "Path/File access error"; a
  // regular file of more than kMaxRecordNumber whole records is left to
  // entryCount(), which the run asks before it opens any other file. A
  // file without byte positions (a pipe, a FIFO, a device) is read here,
  // to its end or until it holds more than kMaxRecordNumber whole records
  // ("Overflow"), and then read as a regular file of those bytes would
  // be; one that gives no byte at all is "Path/File access error" ("no
  // data"): a producer that failed, where an empty regular file is an
  // empty directory. With `standardInput` the directory is standard
  // input, read the same way from where it stands (an empty regular file
  // there is an empty directory too); `spec` then only names it. A read
  // that an ending signal kept meanwhile broke off is judged no further:
  // the caller stops for the signal.
  static QmodemDirectory open(const std::string& spec, bool standardInput = false,
                              Env& env = Env::posix());

  // Returns true when the file is a PMcomm directory with at least one
  // entry in front of its closing record (see isPmcommDirectory): a slip
  // such as swapped operands, which converting would never be meant as.
  // Only a file whose first record has the words of a PMcomm entry is read
  // whole for it; a read that fails answers false, and is told when the
  // entry is read.
  bool holdsPmcommDirectory() const;

  // True when the directory was read whole at the open: standard input or
  // no regular file (a pipe, a FIFO, a device). Such a file has no folder
  // of its own, so its entries have no companion files.
  bool readAsStream() const { return streamed_; }

  // Returns the number of whole 118-byte records; a trailing partial record
  // does not count. More than kMaxRecordNumber is "Overflow". Taken once,
  // right after opening; nothing is read.
  std::int16_t entryCount();

  // Returns entry n, 1 <= n <= entryCount(), for n rising from 1. Entries
  // are read ahead in blocks, but a failure is reported at the entry whose
  // own read fails: when a block's read fails, the entries from the one it
  // stopped in are read again one by one, and the first that cannot be
  // read is the failing one (or, when each can, the one the block's read
  // stopped in).
  QmodemEntry readEntry(std::int16_t n);

  // Reads the whole file once, in the blocks readEntry() reads, and returns
  // the number of entries that are not empty; a failing read is reported
  // here, as readEntry() would report it.
  int countNonEmpty();

  FileIdentity identity() const { return identity_; }
  bool isOpen() const { return file_.isOpen(); }

  // Closes the file; a failure of the close is reported.
  void close();

 private:
  QmodemDirectory(File file, FileIdentity identity) : file_(std::move(file)), identity_(identity) {}

  // Entries read ahead at a time: 64 KiB at most.
  static constexpr std::int64_t kBlockEntries = 555;

  void readBlock(std::int16_t first);
  Error shortened() const;
  // Reads a file without byte positions into block_; `regular` when it is
  // a regular file all the same (standard input redirected from one).
  void readStream(const std::string& spec, bool regular);

  File file_;
  FileIdentity identity_;
  std::int16_t count_ = 0;
  std::vector<std::uint8_t> block_;  // entries blockFirst_ on, back to back
  int blockFirst_ = 0;
  int blockEnd_ = 0;  // the entry behind the block: up to kMaxRecordNumber + 1
  // The entry whose read failed, and its failure; 0 while every read went.
  std::int16_t failedEntry_ = 0;
  std::optional<Error> failure_;
  // The whole file was read at the open and block_ holds it.
  bool streamed_ = false;
  // For a streamed file: what holdsPmcommDirectory() answers, told from
  // every byte read (block_ keeps only the whole Qmodem records).
  bool streamedPmcomm_ = false;
};

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_QMODEM_DIRECTORY_H_
