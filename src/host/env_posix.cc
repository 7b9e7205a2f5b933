// The Env of the real file system: each operation is its system call.
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/env.h"
#include "host/signals.h"

namespace dirvex {

namespace {

// Holds no fields: what one call leaves for the next is in the descriptor and in errno, so one
// object serves all callers.
class PosixEnv final : public Env {
 public:
  int open(const std::string& path, int flags, mode_t mode) noexcept override {
    return ::open(path.c_str(), flags, mode);
  }
  int duplicateStandardInput() noexcept override {
    // Takes the lowest free number from 3 up, so the copy cannot land on a closed standard output
    // or error, and closing it leaves descriptor 0 open.
    return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  }
  int makeTemporary(std::string& name) noexcept override {
    return ::mkostemp(name.data(), O_CLOEXEC);
  }
  ssize_t read(int fd, void* buffer, std::size_t size) noexcept override {
    return ::read(fd, buffer, size);
  }
  ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset) noexcept override {
    return ::pread(fd, buffer, size, offset);
  }
  ssize_t write(int fd, const void* bytes, std::size_t size) noexcept override {
    return ::write(fd, bytes, size);
  }
  ssize_t writeAt(int fd, const void* bytes, std::size_t size, off_t offset) noexcept override {
    return ::pwrite(fd, bytes, size, offset);
  }
  int fileStatus(int fd, struct stat* st) noexcept override { return ::fstat(fd, st); }
  int nameStatus(const std::string& path, struct stat* st) noexcept override {
    return ::stat(path.c_str(), st);
  }
  int linkStatus(const std::string& path, struct stat* st) noexcept override {
    return ::lstat(path.c_str(), st);
  }
  bool isTerminal(int fd) noexcept override { return ::isatty(fd) == 1; }
  int accessible(const std::string& path, int mode) noexcept override {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS);
  }
  int statusFlags(int fd) noexcept override { return ::fcntl(fd, F_GETFL); }
  int setStatusFlags(int fd, int flags) noexcept override { return ::fcntl(fd, F_SETFL, flags); }
  int lockForWriting(int fd) noexcept override {
    // The zeroed fields count: l_start 0 with l_len 0 means from the first byte to the end, and
    // F_OFD_SETLK fails with EINVAL unless l_pid is 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // the whole file, however long it grows
    return ::fcntl(fd, F_OFD_SETLK, &lock);
  }
  int waitReadable(int fd) noexcept override {
    pollfd waiting{fd, POLLIN, 0};
    // poll() returns 1 when `fd` is ready, which becomes 0 here. A hang-up or error on `fd` also
    // ends the wait with 0 and shows in the read that follows; a signal gives -1 with EINTR.
    return ::poll(&waiting, 1, -1) < 0 ? -1 : 0;
  }
  bool waitWritable(int fd) noexcept override { return signals::waitUntilWritable(fd); }
  int truncate(int fd) noexcept override { return ::ftruncate(fd, 0); }
  int changeMode(int fd, mode_t mode) noexcept override { return ::fchmod(fd, mode); }
  int sync(int fd) noexcept override { return ::fsync(fd); }
  int close(int fd) noexcept override { return ::close(fd); }
  int unlink(const std::string& path) noexcept override { return ::unlink(path.c_str()); }
  int rename(const std::string& from, const std::string& to, bool noReplace) noexcept override {
    // With `noReplace` an existing `to` fails with EEXIST, tested and renamed in one step; plain
    // rename() would replace it.
    return noReplace ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                     : ::rename(from.c_str(), to.c_str());
  }
  int link(const std::string& from, const std::string& to) noexcept override {
    return ::link(from.c_str(), to.c_str());
  }
  int linkOpen(int fd, const std::string& to) noexcept override {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // For descriptor 7 the source is /proc/self/fd/7, a symbolic link to the open file. Without
    // AT_SYMLINK_FOLLOW linkat() would take that link itself as the source. /proc must be mounted.
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
  }
  int reopenForReading(int fd) noexcept override {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Opening through /proc gives a new file description with its own position and flags, which
    // dup() would share. O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    return ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  int forEachName(const std::string& path, void (*each)(void*, const char*),
                  void* context) noexcept override {
    // "." and ".." are passed on too. A d_name may be overwritten by the next readdir(), so `each`
    // has to copy what it keeps.
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return -1;
    while (const struct dirent* entry = ::readdir(dir)) each(context, entry->d_name);
    ::closedir(dir);
    return 0;
  }
  int workingDirectory(std::string& name) noexcept override {
    // Given a null buffer and size 0, glibc's getcwd() allocates as much as the name needs, hence
    // the release with free().
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return -1;
    // The assignment may run out of memory, and an exception leaving a noexcept method would end
    // the program; it becomes an ordinary ENOMEM failure.
    try {
      name = cwd.get();
    } catch (...) {
      errno = ENOMEM;
      return -1;
    }
    return 0;
  }
  off_t position(int fd) noexcept override { return ::lseek(fd, 0, SEEK_CUR); }
};

}  // namespace

Env& Env::posix() {
  static PosixEnv env;
  return env;
}

}  // namespace dirvex
