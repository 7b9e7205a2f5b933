#include <algorithm>
#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/signals.h"
#include "host/sleep.h"
#include "terminal/job_control.h"
#include "terminal/terminal_io.h"
#include "terminal/tty_mode.h"

namespace dirvex {

namespace {

struct timespec duration(long ms) {
  ms = std::max(0L, ms);
  return {ms / 1000, (ms % 1000) * 1000000L};
}

class PosixTerminalIo : public TerminalIo {
 public:
  PosixTerminalIo(int inFd, int sizeFd) : inFd_(inFd), sizeFd_(sizeFd) {}

  long now() override {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
  }

  bool wait(long deadlineMs) override {
    struct pollfd pfd {
      inFd_, POLLIN, 0
    };
    const struct timespec limit = duration(deadlineMs - now());
    // SIGWINCH and SIGCONT get through only while waiting here.
    return ::ppoll(&pfd, 1, deadlineMs < 0 ? nullptr : &limit, &tty::waitMask()) > 0;
  }

  void pause(long deadlineMs) override {
    const struct timespec limit = duration(deadlineMs - now());
    ::ppoll(nullptr, 0, &limit, &tty::waitMask());
  }

  std::optional<std::uint8_t> read() override {
    std::uint8_t byte = 0;
    ssize_t n = 0;
    do {
      n = ::read(inFd_, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;  // end of input, or the terminal hung up (EIO)
    return byte;
  }

  Size windowSize() override {
    struct winsize ws {};
    if (::ioctl(sizeFd_, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_col, ws.ws_row};
  }

  bool takeResized() override { return tty::takeResized(); }

  bool takeContinued() override {
    tty::takeWaitSignals();
    if (!tty::takeContinued()) return false;
    tty::resume();
    return true;
  }

  bool takeSizeChanged() override {
    tty::takeWaitSignals();
    return tty::takeSizeChanged();
  }

  bool ending() override { return signals::caught() != 0; }

  void stopJob() override {
    // No shell could continue the job: nothing stops.
    if (!tty::ctrlZStops() || job::orphaned()) return;
    job::stop();
    // Continued, or never stopped (the system drops the stop of an
    // orphaned job): the continue, when one came, is seen now.
    tty::takeWaitSignals();
  }

  bool orphaned() override { return job::orphaned(); }

  void discardTypedAhead(long pauseMs) override {
    sleepMs(static_cast<int>(pauseMs));
    ::tcflush(inFd_, TCIFLUSH);
  }

 private:
  const int inFd_;
  const int sizeFd_;
};

}  // namespace

std::unique_ptr<TerminalIo> posixTerminalIo(int inFd, int sizeFd) {
  return std::make_unique<PosixTerminalIo>(inFd, sizeFd);
}

}  // namespace dirvex
