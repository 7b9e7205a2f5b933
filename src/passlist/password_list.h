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
#include "host/write_log.h"

namespace dirvex {

// The column a list line has reached after `text`, counted from the line's
// start: each byte of 32 and above takes one column, a CR goes back to 0,
// and every other byte takes none.
std::size_t listColumnAfter(std::string_view text) noexcept;

// Returns true when the list takes the entry: its password length byte is
// not 0, or its companion file was found.
bool isListed(const QmodemEntry& entry, bool companionFound) noexcept;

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
  PasswordList(PasswordList&&) noexcept = default;
  PasswordList& operator=(PasswordList&&) = delete;
  PasswordList(const PasswordList&) = delete;
  PasswordList& operator=(const PasswordList&) = delete;
  // A list that was never begun is left as it was (one this run created is
  // removed again).
  ~PasswordList();

  // The list is handed to the write log in blocks of this size.
  static constexpr std::size_t kBufferSize = 512;

  // Opens the list for writing, creating it for its owner only when it is
  // missing, and takes the header and the rule line; nothing is emptied
  // yet (see begin()). When `name` is one of `openFiles`, nothing is
  // changed and the error is "File already open". A regular file is locked
  // for writing (locked by another process, or its name no longer leading
  // to the file opened: "Permission denied") and narrowed to owner read and
  // write; one that the group or others can still read then (a file of
  // another owner, a file system that fixes the modes) is "Permission
  // denied" too. A device or FIFO of that name is written as it is. A list
  // that is never begun (the run was refused after all) keeps its mode, and
  // one this run created is removed again.
  static PasswordList open(const std::string& name, std::string_view qmodemSpec,
                           std::span<const FileIdentity> openFiles, Env& env = Env::posix());

  // Right before the run's first write: backs an existing regular list up
  // under `backup`, with mode 0600 (never over one of the files `keep`),
  // and empties it.
  void begin(const BackupPolicy& backup, std::span<const FileIdentity> keep);

  // For a run that writes nothing (--dry-run): the refusals of open()
  // that show without opening, creating or changing the list: one of
  // `openFiles`, access the open would be refused (File::inspectForWriting),
  // and a regular file of another owner that others can read, whose mode
  // only its owner could narrow (whether a file system keeps the mode
  // narrowed, only the change shows). Returns false when the name is a file
  // of another kind (a device, a FIFO), whose taking the list only writing
  // shows.
  static bool inspect(const std::string& name, std::span<const FileIdentity> openFiles,
                      Env& env = Env::posix());

  // Takes the entry's line when the entry is listed (see passwordListLine)
  // and hands the list's full blocks to `log`.
  void addEntry(WriteLog& log, const QmodemEntry& entry, bool companionFound,
                std::string_view companionName);

  // Tells `log` how far the text is taken, and hands it each full 512-byte
  // block of that text, at the list's offset for it. open() takes the
  // header without a log: the run hands its blocks over before any record.
  void handOverBlocks(WriteLog& log);

  bool isOpen() const { return file_.isOpen(); }

  // Writes the last text through `log`, forces the list to the disk and
  // closes it. After the run stopped at a failing write, `log` writes the
  // last text of the entries whose records were written, as writing each
  // at once leaves it; after a write of the list failed, the list is
  // closed at once and keeps what fitted.
  void close(WriteLog& log);

 private:
  explicit PasswordList(File file) : file_(std::move(file)) {}
  void leaveUnbegun() noexcept;
  void forgetWritten(const WriteLog& log);
  void take(std::string_view text);
  std::span<const std::uint8_t> textBetween(std::uint64_t from, std::uint64_t to) const;

  File file_;
  bool created_ = false;              // by this run
  bool begun_ = false;                // backed up and emptied: the run writes it
  std::optional<mode_t> modeBefore_;  // of a regular file, before it was made private
  // The text from textStart_ on: what the log may not have written yet.
  std::string text_;
  std::uint64_t textStart_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t loggedLength_ = 0;  // the list's length in the log
};

}  // namespace dirvex

#endif  // DIRVEX_PASSLIST_PASSWORD_LIST_H_
