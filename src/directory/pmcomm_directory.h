// The writer of one PMcomm dialing directory file. Records are written in
// place; the file is never emptied or shortened.
#ifndef DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_
#define DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "directory/pmcomm_entry.h"
#include "host/file.h"

namespace dirvex {

class PmcommDirectory {
 public:
  // The highest record number: record numbers are signed 16-bit.
  static constexpr std::int64_t kMaxRecord = 32767;

  // Opens the file for reading and writing without waiting, creating it
  // empty when missing (`created` tells whether this open made it), and
  // locks it for writing. When it is the file `source` (the open Qmodem
  // file), or the same regular file, FIFO or pipe as standard output or
  // error, the error is "File already open": writing would destroy the
  // input, or mix the console's text into the records. A file another
  // process holds locked is "Permission denied".
  static PmcommDirectory open(const std::string& spec, FileIdentity source,
                              bool* created = nullptr);

  // Returns the first record number to write: 1 when overwriting; when
  // appending, the first all-zero whole record (the closing record of a
  // complete file), or the record behind the last whole one when there is
  // none (a partial record at the end is written over), so that no entry
  // is hidden behind the closing record or written over. Above kMaxRecord
  // is "Overflow".
  std::int16_t startRecord(bool appendMode) const;

  // The start record that a file of that name would give once opened, told
  // before it is opened or created: 1 when it does not exist yet or cannot
  // be read. Above kMaxRecord is left to startRecord().
  static std::int64_t expectedStartRecord(const std::string& spec, bool appendMode);

  // The open file, for its backup.
  const File& file() const { return file_; }

  // Records wait in a batch of this many at most; the run writes the batch
  // out when it is full (batchFull()), before it writes out the list, and
  // before it reports a failure.
  static constexpr std::size_t kBatchRecords = 537;  // 65514 bytes

  // Writes `entry` as record n (from 1), through the batch. A record that
  // does not follow the waiting ones, or does not fit the batch, has them
  // written out first.
  void writeEntry(std::int16_t n, const PmcommEntry& entry);

  // Writes the closing record, 122 zero bytes, as record n, like an entry.
  void writeClosingRecord(std::int16_t n);

  bool batchFull() const { return pending_.size() >= kBatchRecords * PmcommEntry::kSize; }

  // The first waiting record and the number of waiting records.
  std::int16_t firstPending() const { return firstPending_; }
  std::int16_t pendingCount() const {
    return static_cast<std::int16_t>(pending_.size() / PmcommEntry::kSize);
  }
  // Whether the last waiting record is the closing record.
  bool closingPending() const { return closingPending_ && !pending_.empty(); }

  // Writes out the waiting records up to record `last` as one write, and
  // reports a failure as the failure of the record it stopped in: the
  // records before it are whole, that one holds what fitted, the file is
  // closed at once, failedRecord() tells the record. For one record this
  // is what writing each record at once does.
  void writePending(std::int16_t last = static_cast<std::int16_t>(kMaxRecord));

  // Writes out the waiting records up to record `last` as one write; a
  // failure is only answered. The records it stored whole are written,
  // the others still wait, to be written again, and the file stays open.
  std::optional<Error> tryWritePending(
      std::int16_t last = static_cast<std::int16_t>(kMaxRecord)) noexcept;

  // Forgets the waiting records: the run ended before they were due.
  void discardPending() noexcept { pending_.clear(); }

  // The record whose write failed, or 0 while every write succeeded.
  std::int16_t failedRecord() const { return failedRecord_; }

  // Room left for the file to grow, or -1 unless it is a regular file.
  std::int64_t room() const noexcept { return file_.room(); }

  FileIdentity identity() const { return identity_; }
  bool isOpen() const { return file_.isOpen(); }

  // Writes out the waiting records, forces the records to the disk and
  // closes the file.
  void close();

 private:
  PmcommDirectory(File file, FileIdentity identity) : file_(std::move(file)), identity_(identity) {
    pending_.reserve(kBatchRecords * PmcommEntry::kSize);
  }
  void addRecord(std::int16_t n, const std::uint8_t* bytes, bool closing);
  std::int64_t countUpTo(std::int16_t last) const;
  Site siteOfRecord(std::int64_t index) const;
  void dropWritten(std::int64_t count);

  File file_;
  FileIdentity identity_;
  std::vector<std::uint8_t> pending_;  // records firstPending_ on, back to back
  std::int16_t firstPending_ = 0;
  bool closingPending_ = false;  // the last waiting record is the closing record
  std::int16_t failedRecord_ = 0;
};

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_
