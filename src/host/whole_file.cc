#include "host/whole_file.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "host/file.h"
#include "host/read_up_to.h"

namespace dirvex {

namespace {

// The descriptor of one open file of an Env, closed on every way out.
class Descriptor {
 public:
  Descriptor(Env& env, int fd) noexcept : env_(env), fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) (void)env_.close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  Env& env_;
  int fd_;
};

}  // namespace

WholeFile readWholeFile(const std::string& path, std::size_t limit, Env& env) {
  WholeFile result;
  int fd = -1;
  do {
    fd = env.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    result.errnum = errno;
    return result;
  }
  const Descriptor file(env, fd);
  // Reads wait for their bytes (the open did not).
  clearNonBlocking(env, fd);
  return readWholeDescriptor(fd, limit, env);
}

WholeFile readWholeDescriptor(int fd, std::size_t limit, Env& env) {
  WholeFile result;
  struct stat status {};
  if (env.fileStatus(fd, &status) != 0) {
    result.errnum = errno;
    return result;
  }
  if (S_ISDIR(status.st_mode)) {
    result.errnum = EISDIR;
    return result;
  }
  result.regular = S_ISREG(status.st_mode);
  if (env.isTerminal(fd)) {
    result.terminal = true;
    return result;
  }
  // Every failure but an interrupted call is answered; a descriptor left
  // non-blocking by whoever shares it is waited on rather than have its
  // flags changed under them.
  auto onFailure = [&](int errnum) {
    if (errnum == EINTR) return ReadFailure::kRetry;
    if (errnum == EAGAIN || errnum == EWOULDBLOCK) {
      (void)env.waitReadable(fd);
      return ReadFailure::kRetry;
    }
    result.errnum = errnum;
    return ReadFailure::kStop;
  };
  if (S_ISFIFO(status.st_mode) && !waitForFifoWriter(env, fd, onFailure)) return result;
  // A regular file is read in one go at its length; anything else, or a
  // file that grows meanwhile, in steps up to one byte past the limit.
  std::size_t capacity = 65536;
  if (S_ISREG(status.st_mode)) {
    const off_t position = env.position(fd);
    const auto length = static_cast<std::uint64_t>(
        std::max<off_t>(0, status.st_size - std::max<off_t>(0, position)));
    capacity = length < limit ? static_cast<std::size_t>(length) + 1 : limit + 1;
  }
  std::vector<std::uint8_t>& bytes = result.bytes;
  if (!readUpTo(env, fd, limit + 1, capacity, bytes, onFailure)) {
    bytes.clear();
    return result;
  }
  const std::size_t done = bytes.size();
  if (done > limit) {
    result.tooLarge = true;
    bytes.clear();
  }
  return result;
}

}  // namespace dirvex
