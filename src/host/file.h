// Files of the host, owned by RAII objects. Every failure is thrown as an
// Error carrying the program's error number and the failing operation.
// Every call a File makes goes to the Env it was opened on (host/env.h):
// the real file system unless a test gives another.
#ifndef DIRVEX_HOST_FILE_H_
#define DIRVEX_HOST_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "errors/error.h"
#include "host/env.h"
#include "host/errno_map.h"
#include "host/writable_file.h"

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
class File final : public WritableFile {
 public:
  File() noexcept = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file for reading only, without blocking on a FIFO or
  // device; never creates one.
  static File openForReading(const std::string& path, Site site, Env& env = Env::posix());

  // Standard input as a file of its own descriptor, named "-": closing it
  // leaves standard input open.
  static File openStandardInput(Site site, Env& env = Env::posix());

  // The companion probe's open for reading, without blocking; never creates
  // a file. Returns no file when the answer is "not found" (no such file,
  // and every failure other than a missing directory or refused access);
  // every other failure is thrown.
  static std::optional<File> openForProbe(const std::string& path, Site site,
                                          Env& env = Env::posix());

  // Opens a file for reading and writing without blocking (a file under
  // another program's lease is refused at once), creating it empty when it
  // is missing. An existing file is never emptied or shortened. A FIFO is
  // opened for writing only, so that one without a reader is refused at
  // once. `created`, when given, tells whether this open made the file.
  static File openForUpdate(const std::string& path, Site site, bool* created = nullptr,
                            Env& env = Env::posix());

  // Opens a file for writing, creating it with `mode` when it is missing
  // (`created`, when given, tells whether this open made it). Its content
  // is left alone; see truncate().
  static File openForRewrite(const std::string& path, mode_t mode, Site site,
                             bool* created = nullptr, Env& env = Env::posix());

  // For a run that writes nothing (--dry-run): the refusal an open of
  // `path` for `op` (kCreate: read and write, creating it; kRewrite: write,
  // creating it) would throw, as far as the name's status and access rights
  // tell it without opening anything: a directory, no write or read access,
  // a read-only file system, a missing or unwritable folder for a new file.
  // Throws that Error; returns the file's status, or nothing when the open
  // would create it. Locks, leases and a FIFO's reader are not seen.
  static std::optional<struct stat> inspectForWriting(const std::string& path, FileOp op, Site site,
                                                      Env& env = Env::posix());

  // Tells whether `path` names an existing file and, if so, which one
  // (following links, as stat(2) does).
  static bool identityOf(const std::string& path, FileIdentity* identity, Env& env = Env::posix());

  // The length of the file `path` names (following links), or 0 when it
  // names none.
  static std::int64_t lengthOf(const std::string& path, Env& env = Env::posix()) noexcept;

  bool isOpen() const noexcept { return fd_ >= 0; }
  const std::string& path() const noexcept override { return path_; }
  // The descriptor, for host code that works on the open file itself.
  int descriptor() const noexcept { return fd_; }
  // The file system the file is open on.
  Env& env() const noexcept { return *env_; }

  FileIdentity identity(Site site) const;
  // The open file's status; a failure is thrown as a read failure.
  struct stat status(Site site) const;
  bool isDirectory(Site site) const;
  bool isRegularFile(Site site) const;
  bool isTerminal() const noexcept;

  // Reads from the current position on up to the end, or until `limit`
  // bytes are read, and returns the bytes read; for files without byte
  // positions, such as pipes. A FIFO that no writer has opened yet is
  // waited for, as any reader of one waits. An ending signal kept
  // meanwhile gives the read up: nullopt, and the run stops for the signal.
  std::optional<std::vector<std::uint8_t>> readToEnd(std::size_t limit, Site site) const;

  // The file's length in bytes.
  std::int64_t length(Site site) const;

  // Reads bytes from `offset` on into `out`, up to its size or the end of
  // the file, and returns how many were read. When `done` is given, it
  // receives the number of bytes read, also when the read fails.
  std::size_t readAt(std::int64_t offset, std::span<std::uint8_t> out, Site site,
                     std::size_t* done = nullptr) const;

  // Empties the file.
  void truncate(Site site);

  // WritableFile: the run writes through the write log only.
  std::int64_t writeSome(std::int64_t offset,
                         std::span<const std::uint8_t> bytes) noexcept override;
  int sync() noexcept override;
  bool isRegular() const noexcept override;
  void stopWaiting() noexcept override;

  // Sets the permission bits of a regular file to `mode`: 0, or the errno
  // of a refused change (the file has another owner).
  int setMode(mode_t mode) noexcept;

  // A file ends in one of three ways, each closing it (the descriptor is
  // released even when the close fails); a file already closed is left.
  //
  // commit(): forces what was written to the disk, so that a late write
  // failure is reported rather than lost, then closes the file; a failure
  // of either is thrown (see dirvex::commit).
  void commit(Site site);

  // close(): a failure of the close is thrown.
  void close(Site site);

  // abandon(): any failure is ignored; for a file that is given up because
  // an error is already being reported.
  void abandon() noexcept;

 private:
  // WritableFile: the close that the three ends above are made of; 0, or
  // the errno of a failed close.
  int release() noexcept override;

  File(Env& env, int fd, std::string path) noexcept : env_(&env), fd_(fd), path_(std::move(path)) {}
  [[noreturn]] void fail(int errnum, FileOp op, Site site) const;

  Env* env_ = &Env::posix();
  int fd_ = -1;
  bool sequential_ = false;    // pwrite(2) gave ESPIPE: written at the end
  bool sorted_ = false;        // whether waitsForRoom_ is known (at the first write)
  bool waitsForRoom_ = false;  // not a regular file: written without blocking, room waited for
  bool waits_ = true;          // room is waited for (until stopWaiting)
  std::string path_;
};

// Returns true when the directory part of `path` (everything before its last
// "/", or the working directory when it has none) exists as a directory.
bool directoryPartExists(std::string_view path, Env& env = Env::posix());

// Has reads and writes on `fd` of `env` block again: for a file opened
// without waiting (O_NONBLOCK), once it is open. A failure leaves it as it
// was.
void clearNonBlocking(Env& env, int fd) noexcept;

// Has a write beyond the file-size limit (RLIMIT_FSIZE) fail with EFBIG,
// which the run reports as a full disk, instead of ending the process with
// SIGXFSZ. Called first thing in main().
void failWritesBeyondFileSizeLimit() noexcept;

}  // namespace dirvex

#endif  // DIRVEX_HOST_FILE_H_
