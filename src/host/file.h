// Files of the host, owned by RAII objects. Every failure is thrown as an
// Error carrying the program's error number and the failing operation.
#ifndef DIRVEX_HOST_FILE_H_
#define DIRVEX_HOST_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

#include "errors/error.h"
#include "host/errno_map.h"

namespace dirvex {

// Which file a descriptor refers to: two names are the same file exactly
// when they have the same device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// One open file. Move-only; the destructor closes a file that is still open
// without reporting (the run closes its files explicitly to see failures).
class File {
 public:
  File() noexcept = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file for reading only, without blocking on a FIFO or
  // device; never creates one.
  static File openForReading(const std::string& path, Site site);

  // Standard input as a file of its own descriptor, named "-": closing it
  // leaves standard input open.
  static File openStandardInput(Site site);

  // Opens the directory `path` only as the place that later opens name
  // files in (nothing is read from it). Returns a closed File when that
  // fails for any reason; names are then opened by their whole path.
  static File openLookupDirectory(const std::string& path) noexcept;

  // The companion probe's open for reading, without blocking; never creates
  // a file. `path` is the name as built; its last component starts at
  // `nameOffset` (0 for a name without a directory part). When `directory`
  // is open it is that directory part, and the open is one call relative
  // to it; when no descriptor is free for that open, `directory` is closed
  // and the name opened by its whole path, so that holding the directory
  // never changes an answer. Returns no file when the answer is "not
  // found" (no such file, and every failure other than a missing directory
  // or refused access); every other failure is thrown.
  static std::optional<File> openForProbe(const std::string& path, std::size_t nameOffset,
                                          File& directory, Site site);

  // Opens a file for reading and writing without blocking (a file under
  // another program's lease is refused at once), creating it empty when it
  // is missing. An existing file is never emptied or shortened. `created`,
  // when given, tells whether this open made the file.
  static File openForUpdate(const std::string& path, Site site, bool* created = nullptr);

  // Opens a file for writing, creating it with `mode` when it is missing.
  // Its content is left alone; see truncate().
  static File openForRewrite(const std::string& path, mode_t mode, Site site);

  // Tells whether `path` names an existing file and, if so, which one
  // (following links, as stat(2) does).
  static bool identityOf(const std::string& path, FileIdentity* identity);

  // The length of the file `path` names (following links), or 0 when it
  // names none.
  static std::int64_t lengthOf(const std::string& path) noexcept;

  bool isOpen() const noexcept { return fd_ >= 0; }
  const std::string& path() const noexcept { return path_; }
  // The descriptor, for host code that works on the open file itself.
  int descriptor() const noexcept { return fd_; }

  // Locks a regular file for writing (an open-file-description lock, held
  // until every descriptor of this open is closed), without waiting. A file
  // another process holds locked is "Permission denied". Returns false when
  // nothing was locked: the file is no regular file (a device is shared by
  // every process), or its file system has no locks.
  bool lockForWriting(Site site);

  // True when the file is a regular file, FIFO or pipe that is also
  // standard output or standard error. Character devices are not compared.
  bool isStandardOutputOrError() const noexcept;

  // Removes the file by its name when it is still a regular file of length
  // 0 and the name itself (not a link there) still gives this file's
  // device and inode; for an empty file this run created and gives up. The
  // file stays open. True when it was removed.
  bool removeIfEmpty() const noexcept;

  FileIdentity identity(Site site) const;
  bool isDirectory(Site site) const;
  bool isRegularFile(Site site) const;
  bool isTerminal() const noexcept;

  // Reads from the current position on up to the end, or until `limit`
  // bytes are read, and returns the bytes read; for files without byte
  // positions, such as pipes. A FIFO that no writer has opened yet is
  // waited for, as any reader of one waits. An ending signal that comes
  // meanwhile ends the program at once: nothing has been written then.
  std::vector<std::uint8_t> readToEnd(std::size_t limit, Site site) const;

  // The file's length in bytes.
  std::int64_t length(Site site) const;

  // Reads bytes from `offset` on into `out`, up to its size or the end of
  // the file, and returns how many were read. When `done` is given, it
  // receives the number of bytes read, also when the read fails.
  std::size_t readAt(std::int64_t offset, std::span<std::uint8_t> out, Site site,
                     std::size_t* done = nullptr) const;

  // Writes all of `bytes` at `offset`. A write that stores fewer bytes is
  // "Disk full"; whatever was stored before the failure stays. When
  // `stored` is given, it receives the number of bytes stored, also when
  // the write fails.
  void writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes, Site site,
               std::size_t* stored = nullptr);

  // Writes all of `bytes` at the current position.
  void append(std::span<const std::uint8_t> bytes, Site site);

  // Empties the file.
  void truncate(Site site);

  // Cuts the file back to `length` bytes and moves the position there.
  void cutBack(std::int64_t length, Site site);

  // For a regular file: the bytes an unprivileged writer may still put on
  // its file system. -1 for any other file, or when that cannot be told.
  std::int64_t room() const noexcept;

  // Narrows the permission bits to `mode` where this process may do so.
  void restrictMode(mode_t mode) noexcept;

  // Forces what was written to the disk, so that a late write failure is
  // reported rather than lost (files that cannot be synced, such as devices,
  // are passed), then closes the file. The descriptor is released even when
  // either step fails.
  void commit(Site site);

  // Closes the file. The descriptor is released even when the close fails.
  void close(Site site);

  // Closes the file and ignores any failure; for a file that is given up
  // because an error is already being reported.
  void abandon() noexcept;

 private:
  File(int fd, std::string path) noexcept : fd_(fd), path_(std::move(path)) {}
  [[noreturn]] void fail(int errnum, FileOp op, Site site) const;
  void writeAll(std::span<const std::uint8_t> bytes, const std::int64_t* offset, Site site,
                std::size_t* stored);

  int fd_ = -1;
  std::string path_;
};

// Has a write beyond the file-size limit (RLIMIT_FSIZE) fail with EFBIG,
// which the run reports as a full disk, instead of ending the process with
// SIGXFSZ. Called first thing in main().
void failWritesBeyondFileSizeLimit() noexcept;

}  // namespace dirvex

#endif  // DIRVEX_HOST_FILE_H_
