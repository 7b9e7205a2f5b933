/*
 * Tells what kind of target a descriptor is, and gets one that can write to the terminal. The
 * descriptor and the duty to close it are settled together by open(), and the destructor acts on
 * that duty.
 */
#include "terminal/screen_target.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/sleep.h"

namespace dirvex {

namespace {

bool writable(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // The access mode is a value under a mask, not a set of bits; write-only and read-write both
  // pass.
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The terminal on `inFd` opened anew for writing, by its name; -1 when it
// cannot be had.
int openTerminal(int inFd) {
  struct stat in {};
  if (::fstat(inFd, &in) != 0) return -1;
  for (const char* name : {static_cast<const char*>(::ttyname(inFd)), "/dev/tty"}) {
    if (name == nullptr) continue;
    int fd = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A name may lead to another device, so only a character device with the number of the one on
    // `inFd` is kept.
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == in.st_rdev) return fd;
    ::close(fd);
  }
  return -1;
}

}  // namespace

Screen screenOf(int fd) {
  if (::isatty(fd)) return Screen::kTerminal;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    return Screen::kPipe;
  }
  return Screen::kFile;
}

TerminalForWriting::Opened TerminalForWriting::open(int inFd) {
  if (inFd < 0) return {-1, false};
  if (writable(inFd)) return {inFd, false};
  const int fd = openTerminal(inFd);
  return {fd, fd >= 0};
}

TerminalForWriting::TerminalForWriting(int inFd) : TerminalForWriting(open(inFd)) {}

TerminalForWriting::TerminalForWriting(Opened opened) : owned_(opened.owned), out_(opened.fd) {}

TerminalForWriting::~TerminalForWriting() {
  // Flushed while the descriptor is still open; a borrowed one stays open.
  out_.flush();
  if (owned_) ::close(out_.fd());
}

void awaitPipeReader(int fd) {
  // What the pipe still holds (FIONREAD), or a socket has not had taken
  // (TIOCOUTQ), polled for a while.
  constexpr int kStepMs = 2;
  constexpr int kMostMs = 500;
  constexpr int kShowMs = 10;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  const unsigned long request = S_ISFIFO(st.st_mode) ? FIONREAD : TIOCOUTQ;
  // Counts sleeps, not the clock: 500 / 2 gives at most 250 looks, and running out skips the final
  // 10 ms.
  for (int waited = 0; waited < kMostMs; waited += kStepMs) {
    int held = 0;
    if (::ioctl(fd, request, &held) != 0) return;
    if (held == 0) {
      sleepMs(kShowMs);
      return;
    }
    sleepMs(kStepMs);
  }
}

}  // namespace dirvex
