#include "terminal/console_terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "errors/error.h"
#include "terminal/console_stream.h"
#include "terminal/line_editor.h"

namespace dirvex {

namespace {

// The terminal's settings as they were, and whether they are changed now.
// Kept where the signal handlers can reach them.
struct termios savedSettings;
int terminalFd = -1;
volatile std::sig_atomic_t settingsChanged = 0;
volatile std::sig_atomic_t widthChanged = 1;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void restoreSettings() noexcept {
  if (settingsChanged) {
    ::tcsetattr(terminalFd, TCSANOW, &savedSettings);
    settingsChanged = 0;
  }
}

void applyKeyboardMode() noexcept {
  struct termios raw = savedSettings;
  // No echo, no line editing by the terminal, no signal keys (Ctrl-C is a
  // key like any other), no flow control keys, 8-bit bytes as they come.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed ahead are kept.
  if (::tcsetattr(terminalFd, TCSANOW, &raw) == 0) settingsChanged = 1;
}

// A signal that ends the program: put the terminal back, then end as the
// signal would have (the handler was reset on entry).
extern "C" void onEndingSignal(int sig) {
  int saved = errno;
  restoreSettings();
  ::raise(sig);
  errno = saved;
}

// Stopped from outside: the terminal is the shell's while the job waits.
extern "C" void onStop(int) {
  int saved = errno;
  bool wasChanged = settingsChanged;
  restoreSettings();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // blocked while this handler runs
  ::raise(SIGTSTP);
  // Continued; the mask is restored as the handler returns.
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &sa, nullptr);
  if (wasChanged) applyKeyboardMode();
  errno = saved;
}

extern "C" void onResize(int) { widthChanged = 1; }

std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
  restoreSettings();
  if (previousTerminate) previousTerminate();
  std::abort();
}

void installHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onEndingSignal;
  sa.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (int sig : kEndingSignals) ::sigaction(sig, &sa, nullptr);
  struct sigaction stop {};
  stop.sa_handler = onStop;
  stop.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &stop, nullptr);
  struct sigaction resize {};
  resize.sa_handler = onResize;
  resize.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &resize, nullptr);
  previousTerminate = std::set_terminate(onTerminate);
  std::atexit(restoreSettings);
}

// Whether the user's locale has the terminal speak UTF-8. The C locale says
// nothing about the terminal, and terminals today speak UTF-8 by default.
// The program itself runs in the C locale: the user's is taken only for
// this look and put back at once (newlocale would keep a copy of LOCPATH
// for good).
bool localeIsUtf8() {
  if (::setlocale(LC_CTYPE, "") == nullptr) return true;
  const char* codeset = ::nl_langinfo(CODESET);
  bool utf8 = std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
  ::setlocale(LC_CTYPE, "C");
  return utf8;
}

void sleepMs(int ms) {
  struct timespec ts {
    ms / 1000, static_cast<long>(ms % 1000) * 1000000L
  };
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd)
    : inFd_(inFd),
      outFd_(outFd),
      outIsTerminal_(::isatty(outFd) != 0),
      utf8_(localeIsUtf8()),
      out_(outFd),
      echoToTerminal_(inFd) {
  terminalFd = inFd;
  if (::tcgetattr(inFd, &savedSettings) == 0) {
    installHandlers();
    applyKeyboardMode();
  }
}

TerminalConsole::~TerminalConsole() {
  out_.flush();
  restoreSettings();
}

int TerminalConsole::width() {
  if (widthChanged) {
    widthChanged = 0;
    width_ = outIsTerminal_ ? consoleWidth(outFd_) : 80;
  }
  return width_;
}

void TerminalConsole::endDialogue() {
  out_.flush();
  restoreSettings();
}

std::optional<std::uint8_t> TerminalConsole::nextByte(int timeoutMs) {
  if (pos_ == end_) {
    if (ended_) return std::nullopt;
    if (timeoutMs >= 0) {
      struct pollfd pfd {
        inFd_, POLLIN, 0
      };
      int ready;
      do {
        ready = ::poll(&pfd, 1, timeoutMs);
      } while (ready < 0 && errno == EINTR);
      if (ready <= 0) return std::nullopt;
    }
    ssize_t n;
    do {
      n = ::read(inFd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {  // end of input, or the terminal hung up (EIO)
      ended_ = true;
      return std::nullopt;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  return buffer_[pos_++];
}

std::optional<TerminalKey> TerminalConsole::nextKey() {
  out_.flush();
  echoToTerminal_.flush();
  for (;;) {
    std::optional<std::uint8_t> b = nextByte(decoder_.pending() ? kEscapeTimeoutMs : -1);
    if (!b) {
      if (decoder_.pending()) {
        if (std::optional<TerminalKey> key = decoder_.timeout()) return key;
      }
      if (ended_) return std::nullopt;
      continue;
    }
    if (std::optional<TerminalKey> key = decoder_.feed(*b)) return key;
  }
}

Key TerminalConsole::readKey() {
  std::optional<TerminalKey> key = nextKey();
  if (!key) return Key{Key::Kind::kEnd, 0};
  if (key->code == TerminalKey::Code::kByte) return Key{Key::Kind::kByte, key->byte};
  return Key{Key::Kind::kSequence, 0};
}

std::string TerminalConsole::readReply(int column) {
  // With the output going to a file, the reply is shown on the terminal
  // itself from its first column, and written to the output once complete.
  Output& screen = outIsTerminal_ ? out_ : echoToTerminal_;
  LineEditor editor(outIsTerminal_ ? column : 0, outIsTerminal_ ? width() : consoleWidth(inFd_),
                    kMaxReplyLength, utf8_);
  for (;;) {
    std::optional<TerminalKey> key = nextKey();
    if (!key) throw Error(err::kInputPastEnd, Site::kReadReply);
    if (outIsTerminal_) editor.setWidth(width());
    screen.write(editor.apply(*key));
    if (editor.state() == LineEditor::State::kEditing) continue;
    if (!outIsTerminal_) {
      echoToTerminal_.write("\r\n");
      echoToTerminal_.flush();
      out_.write(editor.text());
    }
    if (editor.state() == LineEditor::State::kBreak) throw BreakRequested{};
    return editor.text();
  }
}

void TerminalConsole::awaitAnyKey() {
  out_.flush();
  if (!settingsChanged) applyKeyboardMode();
  sleepMs(kKeyWaitPauseMs);
  ::tcflush(inFd_, TCIFLUSH);
  pos_ = end_ = 0;
  decoder_ = KeyDecoder();
  nextKey();
  restoreSettings();
}

}  // namespace dirvex
