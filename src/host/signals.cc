#include "host/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace dirvex::signals {

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): signal handlers' state
std::atomic<RestoreFunction> restoreFunction{nullptr};
volatile std::sig_atomic_t keeping = 0;
volatile std::sig_atomic_t kept = 0;
bool installed = false;
bool pipeByDefault = false;  // SIGPIPE at its default action when installed
sigset_t handled;            // the ending signals given the handler below
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The signals that come from outside the program and end it by default.
// Left out: the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
// and SIGABRT from abort()), which belong to the sanitizers and core
// dumps; SIGXFSZ, which the program ignores so that a write past the
// file-size limit fails as a write; SIGPIPE, ignored here.
constexpr int kFixedEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
    SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGSTKFLT,
};

// Puts the terminal back and gives `sig` its default action, unblocked, so
// that it ends the process when it comes.
void prepareToEndBy(int sig) noexcept {
  if (RestoreFunction restore = restoreFunction.load()) restore();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(sig, &byDefault, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void endNow(int sig) noexcept {
  prepareToEndBy(sig);
  (void)::raise(sig);
}

extern "C" void onEndingSignal(int sig) {
  if (keeping && kept == 0) {
    kept = sig;  // the run stops at its next step; a second signal ends it now
    return;
  }
  const int saved = errno;
  endNow(sig);
  errno = saved;
}

void handle(int sig) {
  struct sigaction before {};
  if (::sigaction(sig, nullptr, &before) != 0) return;
  // Ignored by whoever started the program, or handled already (a
  // profiler's SIGPROF): left as it is.
  if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sa.sa_handler = onEndingSignal;
  sa.sa_flags = 0;  // no SA_RESTART: a call that waits returns with EINTR
  sigemptyset(&sa.sa_mask);
  if (::sigaction(sig, &sa, nullptr) == 0) sigaddset(&handled, sig);
}

}  // namespace

void install() {
  if (installed) return;
  installed = true;
  sigemptyset(&handled);
  struct sigaction atStart {};
  pipeByDefault = ::sigaction(SIGPIPE, nullptr, &atStart) == 0 &&
                  (atStart.sa_flags & SA_SIGINFO) == 0 && atStart.sa_handler == SIG_DFL;
  (void)::signal(SIGPIPE, SIG_IGN);
  for (int sig : kFixedEndingSignals) handle(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig);
}

void setRestore(RestoreFunction restore) noexcept { restoreFunction.store(restore); }

void defer() noexcept { keeping = 1; }

int caught() noexcept { return kept; }

void release() noexcept {
  keeping = 0;
  if (kept != 0) endBy(kept);
}

bool waitUntilWritable(int fd) noexcept {
  sigset_t before;
  if (::sigprocmask(SIG_BLOCK, &handled, &before) != 0) return kept == 0;
  if (kept == 0) {
    sigset_t during = before;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&handled, sig) == 1) sigdelset(&during, sig);
    }
    pollfd room{fd, POLLOUT, 0};
    (void)::ppoll(&room, 1, nullptr, &during);  // ready, failed or interrupted: the write tells
  }
  (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
  return kept == 0;
}

void brokenPipe() noexcept {
  if (pipeByDefault) endBy(SIGPIPE);
}

void endByInterrupt(int terminal) noexcept {
  if (::tcgetpgrp(terminal) == ::getpgrp()) {
    prepareToEndBy(SIGINT);  // this process ends with the rest of its group
    (void)::kill(0, SIGINT);
  }
  endBy(SIGINT);
}

void endBy(int sig) noexcept {
  endNow(sig);
  ::_exit(128 + sig);  // only if the signal could not end the process
}

}  // namespace dirvex::signals
