#include "host/signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dirvex {
namespace {

// While the run writes, a first ending signal is kept for the run to stop
// at; a second one ends the program at once, the terminal put back first.
TEST(EndingSignalsDeathTest, ASecondSignalEndsAtOnce) {
  EXPECT_EXIT(
      {
        signals::install();
        signals::setRestore([]() noexcept { (void)!::write(STDERR_FILENO, "restored", 8); });
        signals::defer();
        (void)::raise(SIGUSR1);
        if (signals::caught() != SIGUSR1 || !signals::interrupted()) ::_exit(3);
        (void)::raise(SIGTERM);
        ::_exit(4);
      },
      ::testing::KilledBySignal(SIGTERM), "restored");
}

// The system call the thread `tid` of this process is in, or -1.
long syscallOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  in >> number;
  return in ? number : -1;
}

// A call that waits (a read of a pipe nobody writes to) returns with EINTR
// when an ending signal comes, rather than being restarted: the run can
// stop then.
TEST(EndingSignalsDeathTest, ACallThatWaitsReturnsOnTheSignal) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGUSR1}) {
    EXPECT_EXIT(
        {
          signals::install();
          signals::defer();
          int fds[2];
          if (::pipe(fds) != 0) ::_exit(2);
          const pid_t readerTid = ::gettid();
          const pthread_t reader = ::pthread_self();
          std::atomic<bool> done = false;
          std::thread sender([&] {
            // Sent once the reader waits in its read.
            while (syscallOf(readerTid) != SYS_read) {
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::pthread_kill(reader, sig);
            // A read that was made again would get this byte instead.
            for (int i = 0; i < 100 && !done; ++i) {
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            (void)!::write(fds[1], "x", 1);
          });
          char byte = 0;
          const ssize_t n = ::read(fds[0], &byte, 1);
          const bool returned = n < 0 && errno == EINTR && signals::caught() == sig;
          done = true;
          sender.join();
          ::_exit(returned ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "signal " << sig;
  }
}

}  // namespace
}  // namespace dirvex
