// A write lease or a lock on a file, held as another program may hold one.
#ifndef DIRVEX_TESTS_SUPPORT_LEASE_H_
#define DIRVEX_TESTS_SUPPORT_LEASE_H_

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace dirvex::testing {

// Holds a write lease on a file, as another program may: every other open
// of it fails at once with EAGAIN while the lease is held.
class Lease {
 public:
  explicit Lease(const std::string& path) {
    oldHandler_ = ::signal(SIGIO, SIG_IGN);  // told of every open that breaks it
    fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
  }
  ~Lease() {
    if (held_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    if (fd_ >= 0) ::close(fd_);
    ::signal(SIGIO, oldHandler_);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  sighandler_t oldHandler_ = SIG_DFL;
};

// An open-file-description write lock on a file, held as another dirvex
// run holds it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_LEASE_H_
