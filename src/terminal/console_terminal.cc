#include "terminal/console_terminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>
#include <vector>

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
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
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): signal handlers' state
struct termios savedSettings;
int terminalFd = -1;
volatile std::sig_atomic_t settingsChanged = 0;
// The dialogue wants the keyboard mode, also while a stop has the
// settings put back.
volatile std::sig_atomic_t keyboardWanted = 0;
volatile std::sig_atomic_t widthChanged = 1;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void restoreSettings() noexcept {
  if (settingsChanged) {
    ::tcsetattr(terminalFd, TCSANOW, &savedSettings);
    settingsChanged = 0;
  }
}

void applyKeyboardMode() noexcept {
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

// Ends the keyboard mode for good.
void endKeyboardMode() noexcept {
  keyboardWanted = 0;
  restoreSettings();
}

// A signal that ends the program: put the terminal back, then end as the
// signal would have (the handler was reset on entry).
extern "C" void onEndingSignal(int sig) {
  int saved = errno;
  restoreSettings();
  (void)::raise(sig);
  errno = saved;
}

// Stopped, from outside or by Ctrl-Z: the terminal is the shell's while the
// job waits. The keyboard mode comes back with SIGCONT.
extern "C" void onStop(int) {
  int saved = errno;
  restoreSettings();
  (void)::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // blocked while this handler runs
  (void)::raise(SIGTSTP);
  // Continued; the mask is restored as the handler returns.
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &sa, nullptr);
  errno = saved;
}

extern "C" void onResize(int) {
  widthChanged = 1;
  resized = 1;
}

extern "C" void onContinue(int) { continued = 1; }

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set once, read on terminate
std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
  restoreSettings();
  if (previousTerminate) previousTerminate();
  std::abort();
}

// SIGWINCH and SIGCONT are taken only while the console waits for input
// (ppoll), so that none of them goes unseen between a check and the wait.
sigset_t waitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGCONT);
  return set;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set once at start
sigset_t maskBefore;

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
  struct sigaction cont {};
  cont.sa_handler = onContinue;
  cont.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &cont, nullptr);
  sigset_t block = waitSignals();
  ::sigprocmask(SIG_BLOCK, &block, &maskBefore);
  previousTerminate = std::set_terminate(onTerminate);
  (void)std::atexit(restoreSettings);
}

// The cell widths of every character in the current LC_CTYPE locale, as
// wcwidth tells them (glibc's wchar_t holds the code point).
CellWidths widthsOfCurrentLocale() {
  std::vector<CellWidths::Range> ranges;
  for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    int w = ::wcwidth(static_cast<wchar_t>(c));
    if (w == 1) continue;
    if (w < 0) w = -1;
    if (!ranges.empty() && ranges.back().last + 1 == c && ranges.back().width == w) {
      ranges.back().last = c;
    } else {
      ranges.push_back({c, c, w});
    }
  }
  return CellWidths(std::move(ranges));
}

using WidthSource = TerminalConsole::WidthSource;

// Which locale tells how the terminal shows bytes. The C locale says
// nothing about the terminal, and terminals today speak UTF-8 by default:
// it gets UTF-8 with the widths of C.UTF-8 (or the built-in table). An
// 8-bit codeset shows one byte a character.
// The program itself runs in the C locale: the user's is taken only for a
// look and put back at once (setlocale keeps no copy of LOCPATH, as
// newlocale would).
WidthSource widthSource(bool& utf8) {
  utf8 = true;
  WidthSource source = WidthSource::kNone;
  const char* user = ::setlocale(LC_CTYPE, "");
  const char* codeset = user ? ::nl_langinfo(CODESET) : "ANSI_X3.4-1968";
  if (std::strcmp(codeset, "UTF-8") == 0) {
    source = WidthSource::kUser;
  } else if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
    source = WidthSource::kCUtf8;
  } else {
    utf8 = false;
  }
  (void)::setlocale(LC_CTYPE, "C");
  return source;
}

// The cell widths that `source` gives; the built-in table when it gives
// none. Reading every character's width takes a few milliseconds, so it is
// done only once a reply holds a character beyond ASCII.
CellWidths widthsOf(WidthSource source) {
  CellWidths widths;
  const char* name = source == WidthSource::kUser    ? ""
                     : source == WidthSource::kCUtf8 ? "C.UTF-8"
                                                     : nullptr;
  if (name != nullptr && ::setlocale(LC_CTYPE, name) != nullptr) {
    widths = widthsOfCurrentLocale();
  }
  (void)::setlocale(LC_CTYPE, "C");
  return widths;
}

TerminalConsole::Screen screenOf(int fd) {
  if (::isatty(fd)) return TerminalConsole::Screen::kTerminal;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    return TerminalConsole::Screen::kPipe;
  }
  return TerminalConsole::Screen::kFile;
}

// A terminal that cannot move its cursor by escape sequences.
bool dumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

long nowMs() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
}

void sleepMs(int ms) {
  struct timespec ts {
    ms / 1000, static_cast<long>(ms % 1000) * 1000000L
  };
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

constexpr std::uint8_t kCtrlZ = 0x1A;

// How long the size must stay the same before a reply is shown in it.
constexpr long kResizeSettleMs = 100;

}  // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd)
    : inFd_(inFd),
      outFd_(outFd),
      screen_(screenOf(outFd)),
      utf8_(true),
      widthSource_(widthSource(utf8_)),
      addressing_(!dumbTerminal()),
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
  echoToTerminal_.flush();
  endKeyboardMode();
}

void TerminalConsole::write(std::string_view bytes) {
  out_.write(bytes);
  std::size_t end = bytes.find_last_of("\r\n");
  if (end == std::string_view::npos) {
    lineTail_ += bytes;
  } else {
    lineTail_ = bytes.substr(end + 1);
  }
  if (lineTail_.size() > 4096) lineTail_.erase(0, lineTail_.size() - 4096);
}

namespace {

// Lets a resize or resume that came while the console was not waiting
// take effect now.
void takeWaitSignals() {
  if (terminalFd < 0) return;
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGWINCH) && !sigismember(&pending, SIGCONT)) return;
  sigset_t blocked;
  ::sigprocmask(SIG_SETMASK, &maskBefore, &blocked);
  ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

}  // namespace

int TerminalConsole::width() {
  takeWaitSignals();
  if (widthChanged) {
    widthChanged = 0;
    width_ = screen_ == Screen::kTerminal ? consoleWidth(outFd_) : 80;
  }
  return width_;
}

int TerminalConsole::replyWidth() {
  return screen_ == Screen::kTerminal ? width() : consoleWidth(inFd_);
}

void TerminalConsole::endDialogue() {
  out_.flush();
  endKeyboardMode();
}

void TerminalConsole::suspend() {
  if (!(savedSettings.c_lflag & ISIG) || savedSettings.c_cc[VSUSP] != kCtrlZ) return;
  out_.flush();
  echoToTerminal_.flush();
  ::kill(0, SIGTSTP);  // the whole job, as the terminal would; the handler stops it
  // Continued, or never stopped (an orphaned job ignores SIGTSTP): the
  // SIGCONT that comes now, if any, is this one.
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  struct timespec none {};
  while (::sigtimedwait(&cont, nullptr, &none) == SIGCONT) {
  }
  continued = 1;
}

TerminalConsole::Event TerminalConsole::nextEvent() {
  out_.flush();
  echoToTerminal_.flush();
  for (;;) {
    if (std::optional<TerminalKey> key = decoder_.next()) {
      if (key->code == TerminalKey::Code::kByte && key->byte == kCtrlZ) {
        suspend();
        continue;
      }
      return Event{Event::Kind::kKey, *key};
    }
    if (continued) {
      // The shell may have set the terminal its own way meanwhile, even
      // when the stop (SIGSTOP) left the settings as they were.
      continued = 0;
      if (keyboardWanted) applyKeyboardMode();
      return Event{Event::Kind::kResumed, {}};
    }
    if (resized) {
      // A window dragged to its size sends many: take the last.
      while (resized) {
        resized = 0;
        struct timespec settle {
          0, kResizeSettleMs * 1000000L
        };
        ::ppoll(nullptr, 0, &settle, &maskBefore);
      }
      return Event{Event::Kind::kResized, {}};
    }
    if (pos_ < end_) {
      decoder_.feed(buffer_[pos_++], nowMs());
      continue;
    }
    if (ended_) {
      decoder_.expire(nowMs() + KeyDecoder::kSequenceWindowMs);
      if (std::optional<TerminalKey> key = decoder_.next()) return Event{Event::Kind::kKey, *key};
      return Event{Event::Kind::kEnd, {}};
    }
    struct pollfd pfd {
      inFd_, POLLIN, 0
    };
    if (::poll(&pfd, 1, 0) == 0) waited_ = true;
    long wait = decoder_.waitMs(nowMs());
    struct timespec limit {
      wait / 1000, (wait % 1000) * 1000000L
    };
    int ready = ::ppoll(&pfd, 1, wait < 0 ? nullptr : &limit, &maskBefore);
    if (ready < 0) continue;  // a signal: its flag is looked at above
    if (ready == 0) {
      decoder_.expire(nowMs());
      continue;
    }
    ssize_t n = 0;
    do {
      n = ::read(inFd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {  // end of input, or the terminal hung up (EIO)
      ended_ = true;
      continue;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
}

Key TerminalConsole::readKey() {
  for (;;) {
    Event e = nextEvent();
    switch (e.kind) {
      case Event::Kind::kEnd:
        return Key{Key::Kind::kEnd, 0};
      case Event::Kind::kKey:
        if (e.key.code == TerminalKey::Code::kByte) return Key{Key::Kind::kByte, e.key.byte};
        return Key{Key::Kind::kSequence, 0};
      default:
        break;  // the prompt line stays as it is; the wait goes on
    }
  }
}

std::string TerminalConsole::readReply(int /*column*/) {
  // On a terminal the reply follows its label. With the output going down
  // a pipe, whose reader (tee, cat) may show it on this terminal, the reply
  // is edited on the terminal behind the label as the pipe shows it, then
  // taken off again and sent down the pipe, so that it is shown once. With
  // the output going to a file, the reply is shown on the terminal alone,
  // and written to the output once complete.
  Output& screen = screen_ == Screen::kTerminal ? out_ : echoToTerminal_;
  LineEditor::Options options;
  options.label = screen_ == Screen::kFile ? std::string() : lineTail_;
  options.width = replyWidth();
  options.maxLength = kMaxReplyLength;
  options.utf8 = utf8_;
  options.cursorAddressing = addressing_;
  options.widths = &widths_;  // read in place once a character needs them
  if (std::any_of(options.label.begin(), options.label.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    readWidths();
  }
  LineEditor editor(options);
  int shownWidth = options.width;
  bool rang = false;  // a BEL for this burst of keys
  for (;;) {
    Event e = nextEvent();
    if (e.kind == Event::Kind::kEnd) throw Error(err::kInputPastEnd, Site::kReadReply);
    if (e.kind == Event::Kind::kResumed) {
      screen.write(editor.redraw());
      continue;
    }
    if (e.kind == Event::Kind::kResized) {
      int now = replyWidth();
      if (now != shownWidth) screen.write(editor.resize(now));
      shownWidth = now;
      continue;
    }
    if (waited_) rang = false;
    waited_ = false;
    if (e.key.code == TerminalKey::Code::kByte && e.key.byte >= 0x80) readWidths();
    std::string shown = editor.apply(e.key);
    if (editor.refused()) {
      if (rang) std::erase(shown, '\a');
      rang = true;
    }
    screen.write(shown);
    if (editor.state() == LineEditor::State::kEditing) continue;
    if (screen_ == Screen::kPipe) {
      echoToTerminal_.write(editor.erase());
      echoToTerminal_.flush();
      out_.write(editor.text());
    } else if (screen_ == Screen::kFile) {
      echoToTerminal_.write("\r\n");
      echoToTerminal_.flush();
      out_.write(editor.text());
    }
    if (editor.state() == LineEditor::State::kBreak) throw BreakRequested{};
    return editor.text();
  }
}

void TerminalConsole::readWidths() {
  if (widthsRead_) return;
  widths_ = widthsOf(widthSource_);
  widthsRead_ = true;
}

void TerminalConsole::awaitAnyKey() {
  out_.flush();
  if (!settingsChanged) applyKeyboardMode();
  sleepMs(kKeyWaitPauseMs);
  ::tcflush(inFd_, TCIFLUSH);
  pos_ = end_ = 0;
  decoder_ = KeyDecoder();
  while (nextEvent().kind != Event::Kind::kKey && !ended_) {
  }
  endKeyboardMode();
}

}  // namespace dirvex
