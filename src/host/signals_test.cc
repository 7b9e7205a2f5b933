#include "host/signals.h"

#include <gtest/gtest.h>

#include <csignal>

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

// A call that waits (a write to a slow device) returns with EINTR when an
// ending signal comes, rather than being restarted: the run can stop then.
TEST(EndingSignalsDeathTest, CallsThatWaitAreNotRestarted) {
  EXPECT_EXIT(
      {
        signals::install();
        for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGUSR1}) {
          struct sigaction sa {};
          if (::sigaction(sig, nullptr, &sa) != 0 || sa.sa_handler == SIG_DFL ||
              (sa.sa_flags & SA_RESTART) != 0) {
            ::_exit(sig);
          }
        }
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dirvex
