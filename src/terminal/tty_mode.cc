#include "terminal/tty_mode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <iterator>

#include <termios.h>
#include <unistd.h>

#include "host/signals.h"

namespace dirvex::tty {

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): signal handlers' state
struct termios savedSettings;
int terminalFd = -1;
volatile std::sig_atomic_t settingsChanged = 0;
// The dialogue wants the keyboard mode, also while a stop has the
// settings put back.
volatile std::sig_atomic_t keyboardWanted = 0;
volatile std::sig_atomic_t sizeChanged = 1;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
// Where bracketed paste mode is on while a reply is edited; -1: off.
volatile std::sig_atomic_t pasteModeFd = -1;
// What the next stop writes first, and where (see armStopLayout()); a
// size of 0: nothing.
std::array<char, kStopLayoutMost> stopLayout;
volatile std::sig_atomic_t stopLayoutSize = 0;
volatile std::sig_atomic_t stopLayoutFd = -1;
volatile std::sig_atomic_t stopLayoutWritten = 0;
sigset_t maskBefore;
bool installed = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

constexpr std::string_view kPasteModeOn = "\x1b[?2004h";
constexpr std::string_view kPasteModeOff = "\x1b[?2004l";

// Turns bracketed paste off where a reply turned it on; safe in a signal
// handler.
void endPasteMode() noexcept {
  const int fd = pasteModeFd;
  if (fd < 0) return;
  pasteModeFd = -1;
  (void)!::write(fd, kPasteModeOff.data(), kPasteModeOff.size());
}

// Writes the armed layout, once; safe in a signal handler.
void writeStopLayout() noexcept {
  const auto size = static_cast<std::size_t>(stopLayoutSize);
  const int fd = stopLayoutFd;
  if (size == 0 || fd < 0) return;
  stopLayoutSize = 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, stopLayout.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  stopLayoutWritten = 1;
}

// Puts the terminal as it was; safe in a signal handler.
void restoreSettings() noexcept {
  endPasteMode();
  if (settingsChanged) {
    ::tcsetattr(terminalFd, TCSANOW, &savedSettings);
    settingsChanged = 0;
  }
}

// Makes `handler` the handler of `sig`, restarting the calls it breaks;
// safe in a signal handler.
void handle(int sig, void (*handler)(int)) noexcept {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

// The stop itself, from the stop's handler: the default action of SIGTSTP.
void stopByDefault() noexcept {
  (void)::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // blocked while the handler runs
  (void)::raise(SIGTSTP);
}

// Stopped, from outside or by Ctrl-Z: the terminal is the shell's while the
// job waits. The keyboard mode comes back as the job continues.
extern "C" void onStop(int) {
  // The job of a session leader cannot stop: the system drops the stop, and
  // the terminal is left as it is.
  if (::getpgrp() == ::getsid(0)) return;
  const int saved = errno;
  // Continued, or never stopped: the system drops a stop of a job that no
  // shell could continue (an orphaned process group). The mask is restored
  // as the handler returns.
  aroundStop(stopByDefault);
  handle(SIGTSTP, onStop);
  errno = saved;
}

extern "C" void onResize(int) {
  sizeChanged = 1;
  resized = 1;
}

extern "C" void onContinue(int) {
  // A resize while stopped went to the shell, not here.
  sizeChanged = 1;
  continued = 1;
}

// The faults: a crash, or the same signals sent from outside.
constexpr int kFaultSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr std::size_t kFaults = std::size(kFaultSignals);

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): signal handlers' state
// What each fault had before: the default, or a handler of its own (a
// sanitizer's), which then still gets the fault.
struct sigaction faultBefore[kFaults];
// A stack for the fault handlers, so that a stack overflow reaches them.
alignas(16) char faultStack[64 * 1024];
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Puts the terminal back, then lets the fault take its course. The handler
// was the fault's for one delivery (SA_RESETHAND): the default action is
// in place again, so the fault raised once more ends the process as it
// would have, with a core dump; it is delivered as the handler returns,
// before a faulting instruction runs again.
extern "C" void onFault(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  restoreSettings();
  for (std::size_t i = 0; i < kFaults; ++i) {
    if (kFaultSignals[i] != sig) continue;
    const struct sigaction& before = faultBefore[i];
    if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) {
      ::sigaction(sig, &before, nullptr);
      if ((before.sa_flags & SA_SIGINFO) != 0) {
        before.sa_sigaction(sig, info, context);
      } else {
        before.sa_handler(sig);
      }
      errno = saved;
      return;
    }
  }
  (void)::raise(sig);
  errno = saved;
}

void installFaultHandlers() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t own{};
    own.ss_sp = faultStack;
    own.ss_size = sizeof faultStack;
    (void)::sigaltstack(&own, nullptr);
  }
  for (std::size_t i = 0; i < kFaults; ++i) {
    struct sigaction& before = faultBefore[i];
    if (::sigaction(kFaultSignals[i], nullptr, &before) != 0) continue;
    // Ignored by whoever started the program: left so.
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_sigaction = onFault;
    sa.sa_flags = static_cast<int>(SA_SIGINFO | SA_RESETHAND | SA_ONSTACK);
    sigemptyset(&sa.sa_mask);
    ::sigaction(kFaultSignals[i], &sa, nullptr);
  }
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set once, read on terminate
std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
  restoreSettings();
  if (previousTerminate) previousTerminate();
  std::abort();
}

void installHandlers() {
  if (installed) return;
  installed = true;
  signals::install();
  signals::setRestore(restoreSettings);
  handle(SIGTSTP, onStop);
  handle(SIGWINCH, onResize);
  handle(SIGCONT, onContinue);
  installFaultHandlers();
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGWINCH);
  sigaddset(&block, SIGCONT);
  ::sigprocmask(SIG_BLOCK, &block, &maskBefore);
  previousTerminate = std::set_terminate(onTerminate);
  (void)std::atexit(restoreSettings);
}

}  // namespace

bool enter(int fd) {
  if (::tcgetattr(fd, &savedSettings) != 0) return false;
  terminalFd = fd;
  installHandlers();
  applyKeyboardMode();
  return true;
}

void applyKeyboardMode() noexcept {
  if (terminalFd < 0) return;
  struct termios raw = savedSettings;
  // No echo, no line editing by the terminal, no signal keys (Ctrl-C and
  // Ctrl-Z are keys the console handles itself), no flow control keys,
  // 8-bit bytes as they come.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed ahead are kept.
  if (::tcsetattr(terminalFd, TCSANOW, &raw) == 0) settingsChanged = 1;
  keyboardWanted = 1;
}

void aroundStop(void (*stop)() noexcept) noexcept {
  const int pasteFd = pasteModeFd;
  const int saved = errno;
  writeStopLayout();
  errno = saved;
  restoreSettings();
  stop();
  if (keyboardWanted) applyKeyboardMode();
  if (pasteFd >= 0) {
    (void)!::write(pasteFd, kPasteModeOn.data(), kPasteModeOn.size());
    pasteModeFd = pasteFd;
  }
}

void resume() noexcept {
  if (keyboardWanted) applyKeyboardMode();
}

bool keyboardMode() noexcept { return settingsChanged != 0; }

void leave() noexcept {
  keyboardWanted = 0;
  restoreSettings();
}

void armStopLayout(int fd, std::string_view bytes) noexcept {
  stopLayoutSize = 0;
  if (fd < 0 || bytes.empty() || bytes.size() > stopLayout.size()) return;
  std::copy(bytes.begin(), bytes.end(), stopLayout.begin());
  stopLayoutFd = fd;
  stopLayoutSize = static_cast<std::sig_atomic_t>(bytes.size());
}

void disarmStopLayout() noexcept { stopLayoutSize = 0; }

bool takeStopLayoutWritten() noexcept {
  const bool was = stopLayoutWritten != 0;
  stopLayoutWritten = 0;
  return was;
}

bool ctrlZStops() noexcept {
  constexpr cc_t kCtrlZ = 0x1A;
  return (savedSettings.c_lflag & ISIG) != 0 && savedSettings.c_cc[VSUSP] == kCtrlZ;
}

bool takeResized() noexcept {
  const bool was = resized != 0;
  resized = 0;
  return was;
}

bool takeContinued() noexcept {
  const bool was = continued != 0;
  continued = 0;
  return was;
}

bool takeSizeChanged() noexcept {
  const bool was = sizeChanged != 0;
  sizeChanged = 0;
  return was;
}

const sigset_t& waitMask() noexcept { return maskBefore; }

void takeWaitSignals() noexcept {
  if (terminalFd < 0) return;
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGWINCH) && !sigismember(&pending, SIGCONT)) return;
  sigset_t blocked;
  ::sigprocmask(SIG_SETMASK, &maskBefore, &blocked);
  ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

PasteMode::PasteMode(Output& screen, bool wanted) : screen_(screen), wanted_(wanted) { on(); }

void PasteMode::on() {
  // Already on again when a stop's handler came back.
  if (!wanted_ || pasteModeFd >= 0) return;
  screen_.write(kPasteModeOn);
  screen_.flush();
  pasteModeFd = screen_.fd();
}

PasteMode::~PasteMode() {
  if (pasteModeFd < 0) return;  // a stop turned it off
  pasteModeFd = -1;
  screen_.write(kPasteModeOff);
  screen_.flush();
}

}  // namespace dirvex::tty
