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

}  // namespace
}  // namespace dirvex
