#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/errno_map.h"
#include "host/file.h"

namespace dirvex {

namespace {

// Turns a failed system call into the program's error.
[[noreturn]] void raise(int errnum, FileOp op, const std::string& path, Site site) {
  bool dirExists = errnum == ENOENT ? directoryPartExists(path) : true;
  throw Error(errorNumberFor(errnum, op, dirExists), site);
}

int openOrRaise(const std::string& path, int flags, mode_t mode, FileOp op, Site site) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) return fd;
    if (errno != EINTR) raise(errno, op, path, site);
  }
}

}  // namespace

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    abandon();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { abandon(); }

void File::fail(int errnum, FileOp op, Site site) const { raise(errnum, op, path_, site); }

File File::openForReading(const std::string& path, Site site) {
  // Opened without blocking, so that a FIFO of that name cannot hang the
  // run; reads then block again as usual.
  int fd = openOrRaise(path, O_RDONLY | O_NONBLOCK, 0, FileOp::kOpen, site);
  File file(fd, path);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

File File::openForProbe(const std::string& path, Site site) {
  int fd = openOrRaise(path, O_RDONLY | O_NONBLOCK, 0, FileOp::kProbe, site);
  return File(fd, path);
}

File File::openForUpdate(const std::string& path, Site site) {
  int fd = openOrRaise(path, O_RDWR | O_CREAT, 0666, FileOp::kCreate, site);
  return File(fd, path);
}

File File::openForRewrite(const std::string& path, mode_t mode, Site site) {
  // Without blocking: a FIFO of that name with no reader is refused at once.
  int fd = openOrRaise(path, O_WRONLY | O_CREAT | O_NONBLOCK, mode, FileOp::kRewrite, site);
  File file(fd, path);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

bool File::identityOf(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *identity = FileIdentity{st.st_dev, st.st_ino};
  return true;
}

FileIdentity File::identity(Site site) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail(errno, FileOp::kRead, site);
  return FileIdentity{st.st_dev, st.st_ino};
}

bool File::isDirectory(Site site) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail(errno, FileOp::kRead, site);
  return S_ISDIR(st.st_mode);
}

bool File::isRegularFile(Site site) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(errno, FileOp::kRead, site);
  return S_ISREG(st.st_mode);
}

std::int64_t File::length(Site site) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail(errno, FileOp::kRead, site);
  return static_cast<std::int64_t>(st.st_size);
}

std::size_t File::readAt(std::int64_t offset, std::span<std::uint8_t> out, Site site) const {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, FileOp::kRead, site);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void File::writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes, Site site) {
  writeAll(bytes, &offset, site);
}

void File::append(std::span<const std::uint8_t> bytes, Site site) {
  writeAll(bytes, nullptr, site);
}

// Writes all of `bytes`, at `*offset` or, without one, at the current
// position. A write that stores nothing is "Disk full".
void File::writeAll(std::span<const std::uint8_t> bytes, const std::int64_t* offset, Site site) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::uint8_t* from = bytes.data() + done;
    std::size_t size = bytes.size() - done;
    ssize_t n = offset ? ::pwrite(fd_, from, size,
                                  static_cast<off_t>(*offset + static_cast<std::int64_t>(done)))
                       : ::write(fd_, from, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, FileOp::kWrite, site);
    }
    if (n == 0) throw Error(err::kDiskFull, site);
    done += static_cast<std::size_t>(n);
  }
}

void File::truncate(Site site) {
  if (::ftruncate(fd_, 0) != 0) fail(errno, FileOp::kWrite, site);
}

void File::restrictMode(mode_t mode) noexcept {
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != mode) {
    (void)::fchmod(fd_, mode);  // not the owner: the mode stays as it is
  }
}

void File::commit(Site site) {
  if (fd_ < 0) return;
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    int errnum = errno;
    abandon();
    fail(errnum, FileOp::kWrite, site);
  }
  close(site);
}

void File::close(Site site) {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  // On Linux the descriptor is released even when close reports EINTR.
  if (::close(fd) != 0 && errno != EINTR) fail(errno, FileOp::kClose, site);
}

void File::abandon() noexcept {
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
  }
}

}  // namespace dirvex
