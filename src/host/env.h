// Everything the run asks of the file system, behind one interface, so that
// tests can put a file system of their own (in memory, or one that fails
// where they say) in place of the real one.
//
// Each operation is one system call and has its contract: it returns what
// the call returns (-1 for a failure) and leaves the reason in errno. No
// operation retries after EINTR or a short count, waits or decides
// anything; that is the callers' part (File, the backup, the lock). A
// descriptor is the number an open gave, valid for the Env that gave it.
#ifndef DIRVEX_HOST_ENV_H_
#define DIRVEX_HOST_ENV_H_

#include <cstddef>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace dirvex {

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  Env(Env&&) = delete;
  Env& operator=(Env&&) = delete;
  virtual ~Env() = default;

  // The real file system: each operation is its system call.
  static Env& posix();

  // open(2) with `flags` (O_RDONLY, O_WRONLY, O_RDWR, O_CREAT, O_EXCL,
  // O_NONBLOCK, O_CLOEXEC, O_NOCTTY, O_TMPFILE) and `mode`: a descriptor.
  virtual int open(const std::string& path, int flags, mode_t mode) noexcept = 0;
  // A descriptor of its own for standard input (F_DUPFD_CLOEXEC above 2).
  virtual int duplicateStandardInput() noexcept = 0;
  // mkostemp(3) on `name` (ending in XXXXXX, replaced by the name made).
  virtual int makeTemporary(std::string& name) noexcept = 0;

  virtual ssize_t read(int fd, void* buffer, std::size_t size) noexcept = 0;
  virtual ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset) noexcept = 0;
  virtual ssize_t write(int fd, const void* bytes, std::size_t size) noexcept = 0;
  virtual ssize_t writeAt(int fd, const void* bytes, std::size_t size, off_t offset) noexcept = 0;

  virtual int fileStatus(int fd, struct stat* st) noexcept = 0;                   // fstat(2)
  virtual int nameStatus(const std::string& path, struct stat* st) noexcept = 0;  // stat(2)
  virtual int linkStatus(const std::string& path, struct stat* st) noexcept = 0;  // lstat(2)
  virtual bool isTerminal(int fd) noexcept = 0;                                   // isatty(3)
  // Whether this process may use `path` for `mode` (R_OK, W_OK, X_OK), by
  // its effective ids: faccessat(2) with AT_EACCESS. Nothing is opened.
  virtual int accessible(const std::string& path, int mode) noexcept = 0;

  // The open's status flags (F_GETFL) and setting them (F_SETFL).
  virtual int statusFlags(int fd) noexcept = 0;
  virtual int setStatusFlags(int fd, int flags) noexcept = 0;
  // A write lock on the whole file for the open file description
  // (F_OFD_SETLK), without waiting.
  virtual int lockForWriting(int fd) noexcept = 0;
  // Waits until `fd` can be read (poll(2), POLLIN, no time limit): 0.
  virtual int waitReadable(int fd) noexcept = 0;
  // Waits until `fd` takes bytes or an ending signal is kept; false then.
  virtual bool waitWritable(int fd) noexcept = 0;

  virtual int truncate(int fd) noexcept = 0;                 // ftruncate(2) to 0
  virtual int changeMode(int fd, mode_t mode) noexcept = 0;  // fchmod(2)
  virtual int sync(int fd) noexcept = 0;                     // fsync(2)
  virtual int close(int fd) noexcept = 0;                    // close(2)

  virtual int unlink(const std::string& path) noexcept = 0;
  virtual int rename(const std::string& from, const std::string& to,
                     bool noReplace) noexcept = 0;  // rename(2), renameat2 RENAME_NOREPLACE
  virtual int link(const std::string& from, const std::string& to) noexcept = 0;
  // Gives the unnamed file open on `fd` (O_TMPFILE) the name `to`.
  virtual int linkOpen(int fd, const std::string& to) noexcept = 0;
  // Opens the file that `fd` has open once more, for reading only.
  virtual int reopenForReading(int fd) noexcept = 0;
  // The names in the directory `path`, each given to `each`: 0.
  virtual int forEachName(const std::string& path, void (*each)(void*, const char*),
                          void* context) noexcept = 0;

  // The working directory's absolute name, into `name` (getcwd(3)): 0.
  virtual int workingDirectory(std::string& name) noexcept = 0;
  // Where the next read on `fd` starts (lseek(2) by 0 from SEEK_CUR); -1
  // with ESPIPE for a pipe, FIFO or socket.
  virtual off_t position(int fd) noexcept = 0;
};

}  // namespace dirvex

#endif  // DIRVEX_HOST_ENV_H_
