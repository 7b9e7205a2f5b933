// The writer of one PMcomm dialing directory file: the encoder of its
// records, which it hands to the run's write log. Records are written in
// place; the file is never emptied or shortened.
#ifndef DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_
#define DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_

#include <cstdint>
#include <optional>
#include <string>

#include "directory/pmcomm_entry.h"
#include "directory/record_numbers.h"
#include "host/file.h"
#include "host/write_log.h"

namespace dirvex {

class PmcommDirectory {
 public:
  // Opens the file for reading and writing without waiting, creating it
  // empty when missing (`created` tells whether this open made it), and
  // locks it for writing. When it is the file `source` (the open Qmodem
  // file), or the same regular file, FIFO or pipe as standard output or
  // error, the error is "File already open": writing would destroy the
  // input, or mix the console's text into the records. A file another
  // process holds locked is "Permission denied".
  static PmcommDirectory open(const std::string& spec, FileIdentity source, bool* created = nullptr,
                              Env& env = Env::posix());

  // For a run that writes nothing (--dry-run): the refusals of open() that
  // show without opening the file for writing, creating or locking it, in
  // the same order and with the same errors: the Qmodem file `source`,
  // access that the open would be refused (File::inspectForWriting), and
  // standard output or error. Returns the file opened for reading when it
  // is a regular file, for startRecord(); nothing when the run would create
  // it (`exists` false) or it is no regular file, which starts at record 1.
  static std::optional<PmcommDirectory> inspect(const std::string& spec, FileIdentity source,
                                                bool* exists, Env& env = Env::posix());

  // Returns the first record number to write: 1 when overwriting; when
  // appending, the first all-zero whole record (the closing record of a
  // complete file), or the record behind the last whole one when there is
  // none (a partial record at the end is written over), so that no entry
  // is hidden behind the closing record or written over. Records beyond
  // kMaxRecordNumber are not read: a file without an all-zero record up to
  // there gives kMaxRecordNumber + 1, which the run refuses.
  std::int64_t startRecord(bool appendMode) const;

  // Returns true when the open file is a regular file that is no PMcomm
  // directory (see isPmcommDirectory), not even one whose closing record a
  // failed run left out, but holds a Qmodem directory with at least one
  // entry in use (see holdsQmodemDirectory): writing PMcomm records over it
  // would destroy a Qmodem directory, as a slip in the names does. An empty
  // file, one of zero bytes only, and every PMcomm file this program
  // writes, also one cut short, answer false. The file is read only as far
  // as it holds a Qmodem directory.
  bool holdsQmodemDirectory() const;

  // The start record that a file of that name would give once opened, told
  // before it is opened or created: 1 when it does not exist yet or cannot
  // be read. Above kMaxRecordNumber is left to startRecord().
  static std::int64_t expectedStartRecord(const std::string& spec, bool appendMode,
                                          Env& env = Env::posix());

  // The open file, for its backup.
  const File& file() const { return file_; }

  // Hands `entry` to `log` as record n (from 1), at byte (n - 1) * 122.
  void writeEntry(WriteLog& log, std::int16_t n, const PmcommEntry& entry);

  // Hands the closing record, 122 zero bytes, to `log` as record n.
  void writeClosingRecord(WriteLog& log, std::int16_t n);

  FileIdentity identity() const { return identity_; }
  bool isOpen() const { return file_.isOpen(); }

  // Forces the records to the disk, the file staying open; the run does so
  // before it closes the list, so that the list's lines reach the disk
  // behind their records. A file the log gave up is not synced. A record
  // still waiting in `log` is a fault of the program.
  void forceToDisk(const WriteLog& log);

  // Forces the records to the disk, unless forceToDisk() did, and closes
  // the file. A record still waiting in `log` is a fault of the program.
  void close(const WriteLog& log);

 private:
  PmcommDirectory(File file, FileIdentity identity) : file_(std::move(file)), identity_(identity) {}

  File file_;
  FileIdentity identity_;
  bool synced_ = false;  // forceToDisk() was called
};

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_
