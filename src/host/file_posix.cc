#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/errno_map.h"
#include "host/file.h"
#include "host/read_up_to.h"
#include "host/signals.h"

namespace dirvex {

namespace {

// Turns a failed system call into the program's error.
[[noreturn]] void raise(Env& env, int errnum, FileOp op, const std::string& path, Site site) {
  bool dirExists = errnum == ENOENT ? directoryPartExists(path, env) : true;
  throw Error(errorNumberFor(errnum, op, dirExists), site).about(path, std::strerror(errnum));
}

int openOrRaise(Env& env, const std::string& path, int flags, mode_t mode, FileOp op, Site site) {
  for (;;) {
    int fd = env.open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) return fd;
    if (errno != EINTR) raise(env, errno, op, path, site);
  }
}

// Opens `path` with `flags`, creating it with `mode` when it is missing,
// and tells in `*created` whether this open made it. A name that gives no
// file is created exclusively; when another process made it in between, or
// the name is a link that leads nowhere, it is opened as a shell's ">"
// opens it and counts as not made here.
int openCreating(Env& env, const std::string& path, int flags, mode_t mode, FileOp op, Site site,
                 bool* created) {
  if (created) *created = false;
  for (;;) {
    int fd = env.open(path, flags | O_CLOEXEC | O_NOCTTY, 0);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ENOENT) raise(env, errno, op, path, site);
    break;
  }
  for (;;) {
    int fd = env.open(path, flags | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      if (created) *created = true;
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) raise(env, errno, op, path, site);
    break;
  }
  return openOrRaise(env, path, flags | O_CREAT, mode, op, site);
}

}  // namespace

bool directoryPartExists(std::string_view path, Env& env) {
  std::string::size_type slash = path.rfind('/');
  std::string dir;
  if (slash == std::string_view::npos) {
    dir = ".";
  } else if (slash == 0) {
    dir = "/";
  } else {
    dir = std::string(path.substr(0, slash));
  }
  struct stat st {};
  return env.nameStatus(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

void clearNonBlocking(Env& env, int fd) noexcept {
  int flags = env.statusFlags(fd);
  if (flags >= 0) (void)env.setStatusFlags(fd, flags & ~O_NONBLOCK);
}

File::File(File&& other) noexcept
    : env_(other.env_),
      fd_(std::exchange(other.fd_, -1)),
      sequential_(other.sequential_),
      sorted_(other.sorted_),
      waitsForRoom_(other.waitsForRoom_),
      waits_(other.waits_),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    abandon();
    env_ = other.env_;
    fd_ = std::exchange(other.fd_, -1);
    sequential_ = other.sequential_;
    sorted_ = other.sorted_;
    waitsForRoom_ = other.waitsForRoom_;
    waits_ = other.waits_;
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { abandon(); }

void File::fail(int errnum, FileOp op, Site site) const { raise(*env_, errnum, op, path_, site); }

struct stat File::status(Site site) const {
  struct stat st {};
  if (env_->fileStatus(fd_, &st) != 0) fail(errno, FileOp::kRead, site);
  return st;
}

File File::openForReading(const std::string& path, Site site, Env& env) {
  // Opened without blocking, so that a FIFO of that name cannot hang the
  // run; reads then block again as usual.
  int fd = openOrRaise(env, path, O_RDONLY | O_NONBLOCK, 0, FileOp::kOpen, site);
  File file(env, fd, path);
  clearNonBlocking(env, fd);
  return file;
}

File File::openStandardInput(Site site, Env& env) {
  int fd = env.duplicateStandardInput();
  if (fd < 0) {
    const int errnum = errno;
    throw Error(errorNumberFor(errnum, FileOp::kOpen, true), site)
        .about("-", std::strerror(errnum));
  }
  return File(env, fd, "-");
}

std::optional<File> File::openForProbe(const std::string& path, Site site, Env& env) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  for (;;) {
    int fd = env.open(path, kFlags, 0);
    if (fd >= 0) return File(env, fd, path);
    int errnum = errno;
    if (errnum == EINTR) continue;
    // A missing file (or a link that leads nowhere), unless the directory
    // part is missing; a name without one was looked up in the working
    // directory, which therefore exists.
    bool dirExists = (errnum != ENOENT && errnum != ELOOP) || path.find('/') == std::string::npos ||
                     directoryPartExists(path, env);
    int number = errorNumberFor(errnum, FileOp::kProbe, dirExists);
    if (number == err::kFileNotFound) return std::nullopt;
    throw Error(number, site).about(path, std::strerror(errnum));
  }
}

File File::openForUpdate(const std::string& path, Site site, bool* created, Env& env) {
  // Without blocking: a leased file is refused at once, not after the
  // kernel's lease-break time. A FIFO is opened for writing only: opened
  // for reading too it would be its own reader and take the bytes itself,
  // so one that nobody reads is refused at once (ENXIO).
  struct stat st {};
  bool fifo = env.nameStatus(path, &st) == 0 && S_ISFIFO(st.st_mode);
  for (;;) {
    int fd =
        fifo ? openOrRaise(env, path, O_WRONLY | O_NONBLOCK, 0, FileOp::kCreate, site)
             : openCreating(env, path, O_RDWR | O_NONBLOCK, 0666, FileOp::kCreate, site, created);
    File file(env, fd, path);
    if (!fifo && env.fileStatus(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
      fifo = true;  // the name became a FIFO in between
      continue;
    }
    if (fifo && created) *created = false;
    clearNonBlocking(env, fd);
    return file;
  }
}

File File::openForRewrite(const std::string& path, mode_t mode, Site site, bool* created,
                          Env& env) {
  // Without blocking: a FIFO of that name with no reader is refused at once.
  int fd = openCreating(env, path, O_WRONLY | O_NONBLOCK, mode, FileOp::kRewrite, site, created);
  File file(env, fd, path);
  clearNonBlocking(env, fd);
  return file;
}

std::optional<struct stat> File::inspectForWriting(const std::string& path, FileOp op, Site site,
                                                   Env& env) {
  struct stat st {};
  if (env.nameStatus(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) raise(env, EISDIR, op, path, site);
    const int access = op == FileOp::kCreate ? R_OK | W_OK : W_OK;
    if (env.accessible(path, access) != 0) raise(env, errno, op, path, site);
    return st;
  }
  if (errno != ENOENT) raise(env, errno, op, path, site);
  // A new file: its folder must let this process add a name.
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  if (env.accessible(folder, W_OK | X_OK) != 0) raise(env, errno, op, path, site);
  return std::nullopt;
}

bool File::identityOf(const std::string& path, FileIdentity* identity, Env& env) {
  struct stat st {};
  if (env.nameStatus(path, &st) != 0) return false;
  *identity = FileIdentity{st.st_dev, st.st_ino};
  return true;
}

std::int64_t File::lengthOf(const std::string& path, Env& env) noexcept {
  struct stat st {};
  if (env.nameStatus(path, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

FileIdentity File::identity(Site site) const {
  const struct stat st = status(site);
  return FileIdentity{st.st_dev, st.st_ino};
}

bool File::isDirectory(Site site) const { return S_ISDIR(status(site).st_mode); }

bool File::isRegularFile(Site site) const { return S_ISREG(status(site).st_mode); }

bool File::isTerminal() const noexcept { return env_->isTerminal(fd_); }

std::optional<std::vector<std::uint8_t>> File::readToEnd(std::size_t limit, Site site) const {
  // Every failure but an interrupted call is thrown; a call that an ending
  // signal kept meanwhile broke off gives the read up.
  auto onFailure = [&](int errnum) {
    if (errnum != EINTR) fail(errnum, FileOp::kRead, site);
    return signals::interrupted() ? ReadFailure::kStop : ReadFailure::kRetry;
  };
  if (S_ISFIFO(status(site).st_mode) && !waitForFifoWriter(*env_, fd_, onFailure)) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  if (!readUpTo(*env_, fd_, limit, 65536, bytes, onFailure)) return std::nullopt;
  return bytes;
}

std::int64_t File::length(Site site) const {
  return static_cast<std::int64_t>(status(site).st_size);
}

std::size_t File::readAt(std::int64_t offset, std::span<std::uint8_t> out, Site site,
                         std::size_t* doneOut) const {
  std::size_t unused = 0;
  std::size_t& done = doneOut ? *doneOut : unused;
  done = 0;
  while (done < out.size()) {
    ssize_t n = env_->readAt(fd_, out.data() + done, out.size() - done,
                             static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      // A read at an offset does not wait (a stream fails with ESPIPE):
      // an interrupted one is made again, and a kept ending signal is
      // looked at by the run between its steps.
      if (errno != EINTR) fail(errno, FileOp::kRead, site);
      continue;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t File::writeSome(std::int64_t offset, std::span<const std::uint8_t> bytes) noexcept {
  if (!sorted_) {
    // A FIFO, socket, terminal or other device may wait for its reader
    // without end: it is written without blocking, so that the wait for
    // room is one that an ending signal breaks off whenever it comes.
    sorted_ = true;
    struct stat st {};
    if (env_->fileStatus(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
      waitsForRoom_ = true;
      const int flags = env_->statusFlags(fd_);
      if (flags >= 0) (void)env_->setStatusFlags(fd_, flags | O_NONBLOCK);
    }
  }
  for (;;) {
    ssize_t n = -1;
    if (!sequential_) {
      n = env_->writeAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == ESPIPE) sequential_ = true;
    }
    if (sequential_) n = env_->write(fd_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::int64_t>(n);
    const int errnum = errno;
    if (errnum != EAGAIN || !waitsForRoom_ || !waits_) return -static_cast<std::int64_t>(errnum);
    if (!env_->waitWritable(fd_)) {
      waits_ = false;  // as a write that the signal broke off
      return -EINTR;
    }
  }
}

int File::sync() noexcept { return env_->sync(fd_) == 0 ? 0 : errno; }

bool File::isRegular() const noexcept {
  struct stat st {};
  return env_->fileStatus(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

int File::release() noexcept {
  if (fd_ < 0) return 0;
  return env_->close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

void File::stopWaiting() noexcept { waits_ = false; }

void File::truncate(Site site) {
  if (env_->truncate(fd_) != 0) fail(errno, FileOp::kWrite, site);
}

int File::setMode(mode_t mode) noexcept {
  struct stat st {};
  if (env_->fileStatus(fd_, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != mode) {
    if (env_->changeMode(fd_, mode) != 0) return errno;  // not the owner: the mode stays as it is
  }
  return 0;
}

void File::commit(Site site) {
  if (fd_ >= 0) dirvex::commit(*this, site);
}

void File::close(Site site) {
  // On Linux the descriptor is released even when close reports EINTR.
  if (const int errnum = release(); errnum != 0 && errnum != EINTR) {
    fail(errnum, FileOp::kClose, site);
  }
}

void File::abandon() noexcept { (void)release(); }

void failWritesBeyondFileSizeLimit() noexcept { (void)std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace dirvex
