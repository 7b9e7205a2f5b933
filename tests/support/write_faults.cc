// A library preloaded into dirvex (LD_PRELOAD) by the fault tests: it makes
// the writes of one file fail as a real disk does, past a byte offset. Everything else goes to the
// C library untouched. Set by the environment:
//
//   DIRVEX_FAULT_FILE    the file's name (its last component)
//   DIRVEX_FAULT_OFFSET  the offset: a write that would end beyond it fails
//   DIRVEX_FAULT_ERRNO   the error number of the failing call; 0: it
//                        returns 0 (stores nothing, tells no error), and
//                        standard output and error are faulted too when
//                        they go to the file
//   DIRVEX_FAULT_STORES  "nothing": a failing write stores nothing (a disk
//                        that refuses a large write whole); "prefix": it
//                        stores the bytes before the offset first and the
//                        next write fails (a disk that fills part way)
//   DIRVEX_FAULT_ONCE    "1": only the first failing call fails
//   DIRVEX_FAULT_NO_TMPFILE  "1": no file system offers unnamed files
//                        (open with O_TMPFILE fails with EOPNOTSUPP)
//
// It also holds the program at one point for as long as a test wants
// (tests/support/pause_point.h):
//
//   DIRVEX_PAUSE_FIFO    a FIFO the test reads: at the point the program
//                        writes its process id there, then waits until the
//                        test closes its end
//   DIRVEX_PAUSE_AT      the point: "lock:NAME" right after a write lock is
//                        taken on a file whose last component is NAME;
//                        "write:TEXT" at the first write to a file whose
//                        name holds TEXT
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Config {
  bool active = false;
  const char* file = nullptr;
  long long offset = 0;
  int errnum = 0;
  bool storesNothing = true;
  bool once = false;
};

bool used = false;  // a fault "once" has happened

const Config& config() {
  static const Config c = [] {
    Config out;
    const char* file = std::getenv("DIRVEX_FAULT_FILE");
    const char* offset = std::getenv("DIRVEX_FAULT_OFFSET");
    const char* errnum = std::getenv("DIRVEX_FAULT_ERRNO");
    if (!file || !offset || !errnum) return out;
    out.active = true;
    out.file = file;
    out.offset = std::atoll(offset);
    out.errnum = std::atoi(errnum);
    const char* stores = std::getenv("DIRVEX_FAULT_STORES");
    out.storesNothing = !stores || std::strcmp(stores, "prefix") != 0;
    const char* once = std::getenv("DIRVEX_FAULT_ONCE");
    out.once = once && std::strcmp(once, "1") == 0;
    return out;
  }();
  return c;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The name `fd` was opened under, into `target`; false when there is none.
bool nameOf(int fd, char (&target)[PATH_MAX]) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return true;
}

// Whether the last component of `fd`'s name is `name`.
bool isNamed(int fd, const char* name) {
  char target[PATH_MAX];
  if (!nameOf(fd, target)) return false;
  const char* slash = std::strrchr(target, '/');
  return std::strcmp(slash ? slash + 1 : target, name) == 0;
}

// Whether `fd` is the faulty file.
bool isFaultyFile(int fd) { return isNamed(fd, config().file); }

// The pause point, "lock" or "write", and its NAME or TEXT; none without a
// FIFO.
bool pauseIsAt(const char* kind, const char** what) {
  const char* fifo = std::getenv("DIRVEX_PAUSE_FIFO");
  const char* at = std::getenv("DIRVEX_PAUSE_AT");
  const std::size_t length = std::strlen(kind);
  if (!fifo || !at || std::strncmp(at, kind, length) != 0 || at[length] != ':') return false;
  *what = at + length + 1;
  return true;
}

bool paused = false;  // the pause point is behind

// Tells the test the process id, then waits until it closes the FIFO.
void pauseHere() {
  const int saved = errno;
  paused = true;
  static const auto realOpen = next<int (*)(const char*, int, ...)>("open");
  static const auto realWrite = next<ssize_t (*)(int, const void*, std::size_t)>("write");
  const int fd = realOpen(std::getenv("DIRVEX_PAUSE_FIFO"), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    char pid[32];
    const int n = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(::getpid()));
    (void)!realWrite(fd, pid, static_cast<std::size_t>(n));
    // A writer's end reports an error once the reader has gone.
    struct pollfd gone = {fd, 0, 0};
    while (::poll(&gone, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(fd);
  }
  errno = saved;
}

// Pauses before the first write to a file whose name holds the text.
void pauseBeforeWrite(int fd) {
  const char* text = nullptr;
  if (paused || fd <= 2 || !pauseIsAt("write", &text)) return;
  char target[PATH_MAX];
  if (nameOf(fd, target) && std::strstr(target, text)) pauseHere();
}

int fcntlAfter(int fd, int cmd, int result, const void* arg) {
  const char* name = nullptr;
  if (result == 0 && cmd == F_OFD_SETLK && !paused &&
      static_cast<const struct flock*>(arg)->l_type == F_WRLCK && pauseIsAt("lock", &name) &&
      isNamed(fd, name)) {
    pauseHere();
  }
  return result;
}

int openFiltered(const char* real, const char* path, int flags, mode_t mode) {
  const auto open = next<int (*)(const char*, int, ...)>(real);
  const char* none = std::getenv("DIRVEX_FAULT_NO_TMPFILE");
  if ((flags & O_TMPFILE) == O_TMPFILE && none && std::strcmp(none, "1") == 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(path, flags, mode);
}

// The bytes a write on [offset, offset + size) may pass on, or -1 when it
// fails.
long long allowed(int fd, long long offset, std::size_t size) {
  const Config& c = config();
  const auto whole = static_cast<long long>(size);
  if (!c.active || (c.once && used) || !isFaultyFile(fd)) return whole;
  const long long end = offset + whole;
  if (end <= c.offset) return whole;
  if (!c.storesNothing && offset < c.offset) return c.offset - offset;
  used = true;
  return -1;
}

}  // namespace

extern "C" {

ssize_t pwrite64(int fd, const void* buf, std::size_t count, off64_t offset) {
  static const auto real = next<ssize_t (*)(int, const void*, std::size_t, off64_t)>("pwrite64");
  const long long pass = allowed(fd, offset, count);
  if (pass < 0) {
    if (config().errnum == 0) return 0;
    errno = config().errnum;
    return -1;
  }
  return real(fd, buf, static_cast<std::size_t>(pass), offset);
}

ssize_t pwrite(int fd, const void* buf, std::size_t count, off_t offset) {
  return pwrite64(fd, buf, count, offset);
}

ssize_t write(int fd, const void* buf, std::size_t count) {
  static const auto real = next<ssize_t (*)(int, const void*, std::size_t)>("write");
  pauseBeforeWrite(fd);
  if ((fd > 2 || config().errnum == 0) && config().active) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0) {
      const long long pass = allowed(fd, at, count);
      if (pass < 0) {
        if (config().errnum == 0) return 0;
        errno = config().errnum;
        return -1;
      }
      count = static_cast<std::size_t>(pass);
    }
  }
  return real(fd, buf, count);
}

int fcntl(int fd, int cmd, ...) {
  static const auto real = next<int (*)(int, int, ...)>("fcntl");
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return fcntlAfter(fd, cmd, real(fd, cmd, arg), arg);
}

int fcntl64(int fd, int cmd, ...) {
  static const auto real = next<int (*)(int, int, ...)>("fcntl64");
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return fcntlAfter(fd, cmd, real(fd, cmd, arg), arg);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  return openFiltered("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  return openFiltered("open64", path, flags, mode);
}

}  // extern "C"
