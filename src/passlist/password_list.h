// The password list: a text file that names, for every converted entry
// with a password or a companion file, the entry, its password and the
// companion file. It holds passwords in the clear, so it is readable by its
// owner only.
#ifndef DIRVEX_PASSLIST_PASSWORD_LIST_H_
#define DIRVEX_PASSLIST_PASSWORD_LIST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "directory/qmodem_entry.h"
#include "host/backup.h"
#include "host/file.h"

namespace dirvex {

// The column a list line has reached after `text`, counted from the line's
// start: each byte of 32 and above takes one column, a CR goes back to 0,
// and every other byte takes none.
std::size_t listColumnAfter(std::string_view text) noexcept;

// Returns the list line of one entry, CR LF included, when the entry is
// listed (its password length byte is not 0, or its companion file was
// found), otherwise the empty text. The line is the name, periods up to 30
// columns (measured on the name without trailing blanks), the password and,
// for a found companion file, blanks up to column 48 (on a new line when the
// text already reaches it) and the companion file name. Bytes below 32 are
// written but take no column; a CR starts the count anew.
std::string passwordListLine(const QmodemEntry& entry, bool companionFound,
                             std::string_view companionName);

class PasswordList {
 public:
  // The list is written out in blocks of this size.
  static constexpr std::size_t kBufferSize = 512;

  // Creates the list, or empties an existing one and narrows it to owner
  // read and write (a device or FIFO of that name is written as it is), and
  // writes the header and the rule line. When `name` is one of
  // `openFiles`, nothing is changed and the error is "File already open".
  // A regular file is locked for writing first (locked by another process:
  // "Permission denied") and backed up under `backup`, with mode 0600,
  // before it is emptied.
  static PasswordList create(const std::string& name, std::string_view qmodemSpec,
                             std::span<const FileIdentity> openFiles,
                             const BackupPolicy& backup = {});

  // Writes the entry's line when the entry is listed (see passwordListLine).
  void addEntry(const QmodemEntry& entry, bool companionFound, std::string_view companionName);

  bool isOpen() const { return file_.isOpen(); }

  // For a run that batches its PMcomm records. From deferWriteOut() on, the
  // list keeps its text until the run writes it out with writeUntil(), so
  // that the records of the listed entries can be written first; the run
  // decides where the list's 512-byte blocks would have been written out.
  void deferWriteOut() { deferred_ = true; }

  // The number of bytes taken so far, header included, and of those the
  // number written to the file.
  std::uint64_t position() const { return taken_; }
  std::uint64_t written() const { return written_; }

  // Writes the text up to `end` (from written() to at most position()). On
  // a failure the list is closed at once and keeps what fitted.
  void writeUntil(std::uint64_t end);

  // The same, but a failure is only answered: nothing is closed, and the
  // text stays for cutBack() and a new write.
  std::optional<Error> tryWriteUntil(std::uint64_t end) noexcept;

  // Cuts the file back to `length` bytes (not below the text still kept)
  // and goes on writing there. The list was emptied by this run, so this
  // restores what it held at that length.
  void cutBack(std::uint64_t length);

  // Room left for the list to grow, or -1 unless it is a regular file.
  std::int64_t room() const noexcept { return file_.room(); }

  // Forgets the written text before `position`.
  void release(std::uint64_t position);

  // Drops the text taken from `position` on that is not yet written.
  void dropFrom(std::uint64_t position);

  // Writes out what is buffered, forces it to the disk and closes the list.
  void close();

 private:
  explicit PasswordList(File file) : file_(std::move(file)) {}
  void put(std::string_view text);
  void writeOut(std::size_t size);

  void appendUntil(std::uint64_t end);

  File file_;
  std::string buffer_;  // the text from position() - buffer_.size() on
  bool deferred_ = false;
  std::uint64_t taken_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace dirvex

#endif  // DIRVEX_PASSLIST_PASSWORD_LIST_H_
