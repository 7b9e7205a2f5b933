#include "terminal/console_terminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "errors/error.h"
#include "host/signals.h"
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
// Where bracketed paste mode is on while a reply is edited; -1: off.
volatile std::sig_atomic_t pasteModeFd = -1;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

constexpr std::string_view kPasteModeOn = "\x1b[?2004h";
constexpr std::string_view kPasteModeOff = "\x1b[?2004l";

// Turns bracketed paste off where a reply turned it on; safe in a signal
// handler.
void endPasteMode() noexcept {
  int fd = pasteModeFd;
  if (fd < 0) return;
  pasteModeFd = -1;
  (void)!::write(fd, kPasteModeOff.data(), kPasteModeOff.size());
}

void restoreSettings() noexcept {
  endPasteMode();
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

// Stopped, from outside or by Ctrl-Z: the terminal is the shell's while the
// job waits. The keyboard mode comes back with SIGCONT.
extern "C" void onStop(int) {
  // The job of a session leader cannot stop: the system drops the stop, and
  // the terminal is left as it is.
  if (::getpgrp() == ::getsid(0)) return;
  int saved = errno;
  const int pasteFd = pasteModeFd;
  restoreSettings();
  (void)::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // blocked while this handler runs
  (void)::raise(SIGTSTP);
  // Continued, or never stopped: the system drops a stop of a job that no
  // shell could continue (an orphaned process group). The mask is restored
  // as the handler returns.
  if (keyboardWanted) applyKeyboardMode();
  if (pasteFd >= 0) {
    (void)!::write(pasteFd, kPasteModeOn.data(), kPasteModeOn.size());
    pasteModeFd = pasteFd;
  }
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
  signals::install();
  signals::setRestore(restoreSettings);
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

bool writable(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The terminal on `inFd` opened anew for writing, by its name, for when
// standard input is open for reading only (`dirvex </dev/tty`) and
// standard output goes elsewhere; -1 when it cannot be had (the echo is
// then lost).
int openTerminalForWriting(int inFd) {
  struct stat in {};
  if (::fstat(inFd, &in) != 0) return -1;
  for (const char* name : {static_cast<const char*>(::ttyname(inFd)), "/dev/tty"}) {
    if (name == nullptr) continue;
    int fd = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == in.st_rdev) return fd;
    ::close(fd);
  }
  return -1;
}

// The parent of process `pid`, as /proc tells it; -1 when unknown.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return -1;
  // "pid (command) state ppid ...": the command may hold anything.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return -1;
  char* end = nullptr;
  long parent = std::strtol(text.c_str() + close + 4, &end, 10);
  return end != text.c_str() + close + 4 ? static_cast<pid_t>(parent) : -1;
}

// True when no shell could continue this job after a stop: its process
// group is orphaned, as the group of a session leader is (tmux
// new-session dirvex, xterm -e dirvex), or as far as the chain of this
// process's parents tells, none of them in another group of this session.
// Unknown counts as not orphaned; the system then drops the stop, and
// suspend() sees that.
bool orphanedGroup() {
  const pid_t group = ::getpgrp();
  const pid_t session = ::getsid(0);
  if (group == session) return true;
  pid_t pid = ::getppid();
  for (int depth = 0; depth < 64 && pid > 0; ++depth) {
    const pid_t parentGroup = ::getpgid(pid);
    if (parentGroup < 0) return false;
    if (::getsid(pid) != session) return true;
    if (parentGroup != group) return false;
    pid = parentOf(pid);
  }
  return false;
}

// A terminal that cannot move its cursor by escape sequences.
bool dumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// The rows of the terminal on `fd`; 0 when it does not tell.
int windowRows(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0) return ws.ws_row;
  return 0;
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

TerminalConsole::OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

TerminalConsole::TerminalConsole(int inFd, int outFd)
    : inFd_(inFd),
      outFd_(outFd),
      screen_(screenOf(outFd)),
      utf8_(true),
      widthSource_(widthSource(utf8_)),
      addressing_(!dumbTerminal()),
      out_(outFd),
      ownedTerminal_(screen_ != Screen::kTerminal && !writable(inFd) ? openTerminalForWriting(inFd)
                                                                     : -1),
      terminalOut_(screen_ == Screen::kTerminal ? -1
                   : writable(inFd)             ? inFd
                                                : ownedTerminal_.get()),
      mirroring_(screen_ == Screen::kFile) {
  terminalFd = inFd;
  if (::tcgetattr(inFd, &savedSettings) == 0) {
    installHandlers();
    applyKeyboardMode();
  }
}

TerminalConsole::~TerminalConsole() {
  out_.flush();
  terminalOut_.flush();
  endKeyboardMode();
}

void TerminalConsole::write(std::string_view bytes) {
  if (out_.error() == 0) out_.write(bytes);
  // With standard output a file, the dialogue is shown on the terminal too.
  if (mirroring_) terminalOut_.write(bytes);
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (!lineTail_.empty()) lastLine_ = std::move(lineTail_);
      lineTail_.clear();
    } else if (lineTail_.size() < 4096) {
      lineTail_ += c;
    }
  }
}

void TerminalConsole::checkOutput() {
  out_.flush();
  if (out_.error() != 0) throw OutputFailed{};
}

std::string TerminalConsole::freshLine(int width) const {
  if (!addressing_ || width <= 0) return "\r\n";
  // A row of blanks from the cursor on: from the first column it fills the
  // row and waits at its end, and the carriage return comes back to the
  // same row; from any other column it goes on to the next row.
  std::string out(static_cast<std::size_t>(width), ' ');
  out += '\r';
  return out;
}

void TerminalConsole::awaitPipeReader() {
  // What the pipe still holds (FIONREAD), or a socket has not had taken
  // (TIOCOUTQ), polled for a while; then a moment for the reader to show
  // what it took.
  constexpr int kStepMs = 2;
  constexpr int kMostMs = 500;
  constexpr int kShowMs = 10;
  out_.flush();
  struct stat st {};
  if (out_.error() != 0 || ::fstat(outFd_, &st) != 0) return;
  const unsigned long request = S_ISFIFO(st.st_mode) ? FIONREAD : TIOCOUTQ;
  for (int waited = 0; waited < kMostMs; waited += kStepMs) {
    int held = 0;
    if (::ioctl(outFd_, request, &held) != 0) return;
    if (held == 0) {
      sleepMs(kShowMs);
      return;
    }
    sleepMs(kStepMs);
  }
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

int TerminalConsole::replyRows() {
  return windowRows(screen_ == Screen::kTerminal ? outFd_ : inFd_);
}

TerminalConsole::PasteMode::PasteMode(Output& screen, int fd, bool wanted)
    : screen_(screen), fd_(fd), wanted_(wanted) {
  on();
}

void TerminalConsole::PasteMode::on() {
  // Already on again when a stop's handler came back.
  if (!wanted_ || pasteModeFd >= 0) return;
  screen_.write(kPasteModeOn);
  screen_.flush();
  pasteModeFd = fd_;
}

TerminalConsole::PasteMode::~PasteMode() {
  if (pasteModeFd < 0) return;  // a stop turned it off
  pasteModeFd = -1;
  screen_.write(kPasteModeOff);
  screen_.flush();
}

void TerminalConsole::endDialogue() {
  if (mirroring_) {
    // The terminal's copy of the dialogue ends on a line of its own.
    if (!lineTail_.empty()) terminalOut_.write("\r\n");
    mirroring_ = false;
  }
  out_.flush();
  terminalOut_.flush();
  endKeyboardMode();
}

void TerminalConsole::suspend() {
  if (!(savedSettings.c_lflag & ISIG) || savedSettings.c_cc[VSUSP] != kCtrlZ) return;
  // No shell could continue the job: Ctrl-Z is a refused key.
  if (orphanedGroup()) return;
  out_.flush();
  terminalOut_.flush();
  ::kill(0, SIGTSTP);  // the whole job, as the terminal would; the handler stops it
  // Continued, or never stopped (the system drops the stop of an orphaned
  // job): only a SIGCONT that came now tells a resume.
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  struct timespec none {};
  while (::sigtimedwait(&cont, nullptr, &none) == SIGCONT) continued = 1;
}

TerminalConsole::Event TerminalConsole::nextEvent() {
  out_.flush();
  terminalOut_.flush();
  for (;;) {
    if (std::optional<TerminalKey> key = decoder_.next()) {
      if (key->code == TerminalKey::Code::kByte && key->byte == kCtrlZ && !key->pasted) {
        suspend();
        continue;
      }
      return Event{Event::Kind::kKey, *key};
    }
    // A signal that ends the program came while the files are written:
    // the key wait of a report gives way to it.
    if (signals::caught() != 0) return Event{Event::Kind::kEnd, {}};
    if (continued) {
      // The shell may have set the terminal its own way meanwhile, even
      // when the stop (SIGSTOP) left the settings as they were.
      continued = 0;
      if (keyboardWanted) applyKeyboardMode();
      // In an orphaned job nobody else used the terminal: nothing to show
      // again.
      if (!orphanedGroup()) return Event{Event::Kind::kResumed, {}};
      continue;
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
    if (ended_) {
      decoder_.expire(nowMs() + KeyDecoder::kSequenceWindowMs);
      if (std::optional<TerminalKey> key = decoder_.next()) return Event{Event::Kind::kKey, *key};
      return Event{Event::Kind::kEnd, {}};
    }
    struct pollfd pfd {
      inFd_, POLLIN, 0
    };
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
    // One byte at a time: the bytes behind the key that ends the dialogue
    // are left for whoever reads the terminal next.
    std::uint8_t byte = 0;
    ssize_t n = 0;
    do {
      n = ::read(inFd_, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {  // end of input, or the terminal hung up (EIO)
      ended_ = true;
      continue;
    }
    decoder_.feed(byte, nowMs());
  }
}

Key TerminalConsole::readKey() {
  // A lone Esc does nothing here: the rest of a sequence split on the way
  // may come late and still is no answer.
  decoder_.setEscMode(KeyDecoder::EscMode::kIgnored);
  for (;;) {
    checkOutput();
    Event e = nextEvent();
    switch (e.kind) {
      case Event::Kind::kEnd:
        return Key{Key::Kind::kEnd, 0};
      case Event::Kind::kKey:
        if (e.key.code == TerminalKey::Code::kByte) return Key{Key::Kind::kByte, e.key.byte};
        return Key{Key::Kind::kSequence, 0};
      case Event::Kind::kResumed:
        // The question again, on a line of its own; the key is awaited
        // below it.
        terminal().write(freshLine(consoleWidth(inFd_)) + lastLine_ + "\r\n" + lineTail_);
        break;
      default:
        break;  // a resize: the prompt line stays as it is; the wait goes on
    }
  }
}

std::string TerminalConsole::readReply(int /*column*/) {
  // On a terminal the reply follows its label. With the output going down
  // a pipe, whose reader (tee, cat) may show it on this terminal, the reply
  // is edited on the terminal behind the label as the pipe shows it, once
  // the reader has taken the label, then taken off again and sent down the
  // pipe, so that it is shown once. With the output going to a file, the
  // dialogue is shown on the terminal as well; the reply is edited there
  // and written to the output once complete.
  Output& screen = terminal();
  LineEditor::Options options;
  options.label = lineTail_;
  options.width = replyWidth();
  options.maxLength = kMaxReplyLength;
  options.utf8 = utf8_;
  options.cursorAddressing = addressing_;
  options.widths = &widths_;  // read in place once a character needs them
  if (std::any_of(options.label.begin(), options.label.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    readWidths();
  }
  options.height = replyRows();
  LineEditor editor(options);
  int shownWidth = options.width;
  int shownRows = options.height;
  // The label is shown from here on: a resize that comes now is one the
  // editor must follow.
  checkOutput();
  if (screen_ == Screen::kPipe) awaitPipeReader();
  screen.write(editor.start());  // out of the wrap behind a label that fills its row
  // A lone Esc clears the reply once its short wait is over; what comes
  // after it is keys of their own.
  decoder_.setEscMode(KeyDecoder::EscMode::kKey);
  // Not on a dumb terminal, which gets no escape sequences.
  PasteMode paste(screen, screen.fd(), addressing_);
  for (;;) {
    Event e = nextEvent();
    checkOutput();
    if (e.kind == Event::Kind::kEnd) throw Error(err::kInputPastEnd, Site::kReadReply);
    if (e.kind == Event::Kind::kResumed) {
      paste.on();
      // The editor shows the reply again from a line end; after a stop the
      // shell has mostly left the cursor at the start of a row, which is
      // then used, so that no empty row stands above.
      const int now = replyWidth();
      const int rows = replyRows();
      std::string shown =
          now != shownWidth || rows != shownRows ? editor.resize(now, rows) : editor.redraw();
      shownWidth = now;
      shownRows = rows;
      if (shown.rfind("\r\n", 0) == 0) shown.replace(0, 2, freshLine(now));
      screen.write(shown);
      continue;
    }
    if (e.kind == Event::Kind::kResized) {
      int now = replyWidth();
      int rows = replyRows();
      if (now != shownWidth || rows != shownRows) screen.write(editor.resize(now, rows));
      shownWidth = now;
      shownRows = rows;
      continue;
    }
    if (e.key.code == TerminalKey::Code::kByte && e.key.byte >= 0x80) readWidths();
    screen.write(editor.apply(e.key, nowMs()));
    if (editor.state() == LineEditor::State::kEditing) continue;
    if (screen_ == Screen::kPipe) {
      terminalOut_.write(editor.erase());
      terminalOut_.flush();
      out_.write(editor.text());
    } else if (screen_ == Screen::kFile) {
      // The terminal shows the reply already; the line end that follows
      // comes through write(), as for the other text.
      terminalOut_.flush();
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
  if (signals::caught() != 0) return;  // the program ends by a signal instead
  if (!settingsChanged) applyKeyboardMode();
  sleepMs(kKeyWaitPauseMs);
  ::tcflush(inFd_, TCIFLUSH);
  decoder_ = KeyDecoder();
  for (;;) {
    Event e = nextEvent();
    if (e.kind == Event::Kind::kKey || ended_ || signals::caught() != 0) break;
    if (e.kind == Event::Kind::kResumed) {
      // The key wait again, on a line of its own.
      out_.write(freshLine(width()) + lineTail_);
    }
  }
  endKeyboardMode();
}

}  // namespace dirvex
