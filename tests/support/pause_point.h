// Holds a run of the program at one point for as long as a test wants,
// through the preloaded fault library (tests/support/write_faults.cc): the
// test waits until the run is there, does what another process would do
// meanwhile, and lets the run go on (or kills it). No sleep guesses when.
#ifndef DIRVEX_TESTS_SUPPORT_PAUSE_POINT_H_
#define DIRVEX_TESTS_SUPPORT_PAUSE_POINT_H_

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dirvex::testing {

class PausePoint {
 public:
  // `at` is "lock:NAME" (right after a write lock is taken on NAME) or
  // "write:TEXT" (at the first write to a file whose name holds TEXT).
  explicit PausePoint(std::string at) : at_(std::move(at)) {
    ::mkfifo(fifo_.path("pause").c_str(), 0666);
    // Opened before the run, so that the run's open for writing finds it.
    reader_ = ::open(fifo_.path("pause").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  PausePoint(const PausePoint&) = delete;
  PausePoint& operator=(const PausePoint&) = delete;
  ~PausePoint() { release(); }

  // Whether the library is there: a fuzzing build has none.
  static bool available() { return library() != nullptr; }

  // The environment of the run to hold.
  std::vector<std::string> environment() const {
    return {std::string("LD_PRELOAD=") + (library() ? library() : ""),
            "DIRVEX_PAUSE_FIFO=" + fifo_.path("pause"), "DIRVEX_PAUSE_AT=" + at_};
  }

  // Waits up to a minute until the run is at the point; its process id,
  // or -1 when it did not get there.
  pid_t reached() {
    std::string text;
    while (text.find('\n') == std::string::npos) {
      struct pollfd ready = {reader_, POLLIN, 0};
      if (reader_ < 0 || ::poll(&ready, 1, 60000) != 1) return -1;
      char buffer[32];
      const ssize_t n = ::read(reader_, buffer, sizeof buffer);
      if (n <= 0) return -1;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return static_cast<pid_t>(std::stol(text));
  }

  // Lets the run go on.
  void release() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
  }

 private:
  static const char* library() {
#ifdef DIRVEX_WRITE_FAULTS
    return DIRVEX_WRITE_FAULTS;
#else
    return nullptr;
#endif
  }

  std::string at_;
  TempDir fifo_;
  int reader_ = -1;
};

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_PAUSE_POINT_H_
