#include "terminal/console_terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "terminal/console_stream.h"
#include "terminal/tty_mode.h"
#include "terminal/utf8.h"

namespace dirvex {

namespace {

// A terminal that cannot move its cursor by escape sequences.
bool dumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

constexpr std::uint8_t kCtrlZ = 0x1A;

// How long the size must stay the same before a reply is shown in it.
constexpr long kResizeSettleMs = 100;

// An LF readable this long after the CR before it is that Return's own.
constexpr long kReturnLfMs = 100;

// A stop's layout armed while it lives (see tty::armStopLayout()).
class ArmedStopLayout {
 public:
  ArmedStopLayout(int fd, std::string_view bytes) { tty::armStopLayout(fd, bytes); }
  ~ArmedStopLayout() { tty::disarmStopLayout(); }
  ArmedStopLayout(const ArmedStopLayout&) = delete;
  ArmedStopLayout& operator=(const ArmedStopLayout&) = delete;
  ArmedStopLayout(ArmedStopLayout&&) = delete;
  ArmedStopLayout& operator=(ArmedStopLayout&&) = delete;
};

}  // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd)
    : TerminalConsole(inFd, outFd, screenOf(outFd)) {}

TerminalConsole::TerminalConsole(int inFd, int outFd, Screen screen)
    : TerminalConsole(inFd, outFd, screen,
                      posixTerminalIo(inFd, screen == Screen::kTerminal ? outFd : inFd), nullptr) {}

TerminalConsole::TerminalConsole(TerminalIo& io, int inFd, int outFd, Screen screen)
    : TerminalConsole(inFd, outFd, screen, nullptr, &io) {}

TerminalConsole::TerminalConsole(int inFd, int outFd, Screen screen,
                                 std::unique_ptr<TerminalIo> ownIo, TerminalIo* io)
    : ownIo_(std::move(ownIo)),
      io_(io != nullptr ? io : ownIo_.get()),
      outFd_(outFd),
      screen_(screen),
      codeset_(userCodeset()),
      addressing_(!dumbTerminal()),
      out_(outFd),
      separateTerminal_(screen == Screen::kTerminal ? -1 : inFd),
      mirroring_(screen == Screen::kFile) {
  // On a terminal the reply is edited where it stays. With the output going
  // down a pipe, whose reader (tee, cat) may show it on this terminal, the
  // reply is edited on the terminal behind the label as the pipe shows it,
  // once the reader has taken the label, then taken off again and sent
  // down the pipe, so that it is shown once. With the output going to a
  // file, the dialogue is shown on the terminal as well; the reply is
  // edited there and written to the output once complete.
  switch (screen) {
    case Screen::kTerminal:
      reply_ = {&out_, false, false, false};
      break;
    case Screen::kPipe:
      reply_ = {&separateTerminal_.output(), true, true, true};
      break;
    case Screen::kFile:
      reply_ = {&separateTerminal_.output(), false, false, true};
      break;
  }
  (void)tty::enter(inFd);
  // A job started in the background stops as it sets the keyboard mode,
  // before anything is shown: its continue is no resume to show again.
  (void)io_->takeContinued();
}

TerminalConsole::~TerminalConsole() {
  out_.flush();
  separateTerminal_.output().flush();
  tty::leave();
}

void TerminalConsole::write(std::string_view bytes) {
  // The key wait left the cursor at the start of the row below its text:
  // the line end that follows is already done.
  if (std::exchange(lineEndDone_, false) && bytes.starts_with("\r\n")) bytes.remove_prefix(2);
  if (out_.error() == 0) out_.write(bytes);
  // With standard output a file, the dialogue is shown on the terminal too.
  if (mirroring_) separateTerminal_.output().write(bytes);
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

int TerminalConsole::width() {
  if (io_->takeSizeChanged()) (void)readWindow();
  return width_;
}

TerminalConsole::Window TerminalConsole::readWindow() {
  const TerminalIo::Size size = io_->windowSize();
  Window window;
  if (size.columns > 0) window.width = size.columns;
  window.rows = size.rows;
  width_ = screen_ == Screen::kTerminal ? window.width : 80;
  return window;
}

std::optional<TerminalConsole::Event> TerminalConsole::pendingEvent() {
  while (std::optional<TerminalKey> key = decoder_.next()) {
    if (key->code != TerminalKey::Code::kByte || key->byte != kCtrlZ || key->pasted) {
      return Event{Event::Kind::kKey, *key};
    }
    // Ctrl-Z: the terminal as it was, then the job stopped; nothing moves
    // when no shell could continue it.
    out_.flush();
    terminal().flush();
    io_->stopJob();
    // The reply was left in full for the stop: it is shown again now, the
    // keys typed behind Ctrl-Z then going to it there.
    if (tty::takeStopLayoutWritten()) {
      (void)io_->takeContinued();
      return Event{Event::Kind::kResumed, {}};
    }
  }
  // A signal that ends the program came while the files are written: the
  // key wait of a report gives way to it.
  if (io_->ending()) return Event{Event::Kind::kEnd, {}};
  // In an orphaned job nobody else used the terminal: nothing to show
  // again, unless the stop left the reply in full (it was dropped then).
  const bool laidOut = tty::takeStopLayoutWritten();
  if ((io_->takeContinued() && !io_->orphaned()) || laidOut) {
    return Event{Event::Kind::kResumed, {}};
  }
  if (io_->takeResized()) {
    // A window dragged to its size sends many: take the last.
    do {
      io_->pause(io_->now() + kResizeSettleMs);
    } while (io_->takeResized());
    return Event{Event::Kind::kResized, {}};
  }
  return std::nullopt;
}

long TerminalConsole::waitDeadline(long now, long untilMs) const {
  long deadline = -1;
  auto earliest = [&deadline](long at) { deadline = deadline < 0 ? at : std::min(deadline, at); };
  if (const long sequence = decoder_.waitMs(now); sequence >= 0) earliest(now + sequence);
  if (untilMs >= 0) earliest(untilMs);
  // Looking for the LF of a Return; a byte already waiting when the console
  // looks again, late, is looked at too.
  if (lfUntilMs_ >= 0) earliest(std::max(now, lfUntilMs_));
  return deadline;
}

void TerminalConsole::takeByte() {
  // One byte at a time: the bytes behind the key that ends the dialogue are
  // left for whoever reads the terminal next.
  const std::optional<std::uint8_t> byte = io_->read();
  if (!byte) {
    ended_ = true;
    return;
  }
  lastReadMs_ = io_->now();
  if (std::exchange(lfUntilMs_, -1) >= 0 && *byte == '\n') return;  // the second half of CR LF
  decoder_.feed(*byte, lastReadMs_);
}

TerminalConsole::Event TerminalConsole::nextEvent(long untilMs) {
  if (lookahead_) return *std::exchange(lookahead_, std::nullopt);
  out_.flush();
  terminal().flush();
  for (;;) {
    if (std::optional<Event> e = pendingEvent()) return *e;
    if (ended_) {
      decoder_.expire(io_->now() + KeyDecoder::kSequenceWindowMs);
      if (std::optional<TerminalKey> key = decoder_.next()) return Event{Event::Kind::kKey, *key};
      return Event{Event::Kind::kEnd, {}};
    }
    const long now = io_->now();
    if (untilMs >= 0 && now >= untilMs) return Event{Event::Kind::kTimeout, {}};
    if (io_->wait(waitDeadline(now, untilMs))) {
      takeByte();
      continue;
    }
    // A deadline or a signal; the signal's flag is looked at above.
    const long after = io_->now();
    if (lfUntilMs_ >= 0 && after >= lfUntilMs_) lfUntilMs_ = -1;
    decoder_.expire(after);
  }
}

bool TerminalConsole::takeCharacter(const TerminalKey& key) {
  if (!codeset_.utf8 || key.code != TerminalKey::Code::kByte || key.pasted) return false;
  const std::size_t length = utf8Length(key.byte);
  if (length < 2) return false;
  // The bytes of one character come together, or as far apart as those of
  // a sequence on a slow link.
  std::string bytes(1, static_cast<char>(key.byte));
  const long until = io_->now() + KeyDecoder::kSequenceWindowMs;
  while (bytes.size() < length) {
    Event e = nextEvent(until);
    if (e.kind == Event::Kind::kTimeout) break;
    if (e.kind == Event::Kind::kKey && e.key.code == TerminalKey::Code::kByte && !e.key.pasted &&
        utf8Prefix(bytes + static_cast<char>(e.key.byte))) {
      bytes += static_cast<char>(e.key.byte);
      continue;
    }
    lookahead_ = e;  // a key of its own, or what came instead
    break;
  }
  return true;
}

Key TerminalConsole::readKey() {
  // Without SIGWINCH (setsid -w) a resize is seen here too.
  (void)readWindow();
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
        if (e.key.code != TerminalKey::Code::kByte || takeCharacter(e.key)) {
          return Key{Key::Kind::kSequence, 0};
        }
        noteReturn(e.key);
        return Key{Key::Kind::kByte, e.key.byte};
      case Event::Kind::kResumed:
        // The question again, on a line of its own; the key is awaited
        // below it.
        terminal().write(freshLine(readWindow().width) + lastLine_ + "\r\n" + lineTail_);
        break;
      default:
        break;  // a resize: the prompt line stays as it is; the wait goes on
    }
  }
}

void TerminalConsole::showAgain(LineEditor& editor, Window& shown, bool resumed) {
  const Window now = readWindow();
  const bool changed = now.width != shown.width || now.rows != shown.rows;
  if (!changed && !resumed) return;
  const bool oneRowBefore = editor.oneRow();
  // Both start the label on a fresh line.
  std::string bytes = changed ? editor.resize(now.width, now.rows) : editor.redraw();
  if (bytes.rfind("\r\n", 0) == 0) {
    if (resumed) {
      // After a stop the shell has mostly left the cursor at the start of
      // a row, which is then used, so that no empty row stands above.
      bytes.replace(0, 2, freshLine(now.width));
    } else if (addressing_ && oneRowBefore && editor.oneRow()) {
      // One row before and after: no terminal re-wraps it, and it is drawn
      // again where it stands.
      bytes.erase(1, 1);  // the CR stays
    }
  }
  shown = now;
  reply_.echo->write(bytes);
}

void TerminalConsole::noteReturn(const TerminalKey& key) {
  lfUntilMs_ = -1;
  if (key.code != TerminalKey::Code::kByte || key.byte != '\r' || key.pasted) return;
  lfUntilMs_ = lastReadMs_ + kReturnLfMs;
}

Reply TerminalConsole::readReply() {
  Output& echo = *reply_.echo;
  LineEditor::Options options;
  options.label = lineTail_;
  // Read here, not only on SIGWINCH, which a terminal of another session
  // (setsid -w) never sends.
  Window shown = readWindow();
  options.width = shown.width;
  options.height = shown.rows;
  options.maxLength = kMaxReplyLength;
  options.utf8 = codeset_.utf8;
  options.cursorAddressing = addressing_;
  options.widths = &widths_;  // read in place once a character needs them
  if (!ascii(options.label)) readWidths();
  LineEditor editor(options);
  // The label is shown from here on: a resize that comes now is one the
  // editor must follow.
  checkOutput();
  if (reply_.afterReader) awaitPipeReader(outFd_);
  // A lone Esc clears the reply once its short wait is over; what comes
  // after it is keys of their own.
  decoder_.setEscMode(KeyDecoder::EscMode::kKey);
  // Behind a label that fills its row, the cursor goes on to the next one.
  echo.write(editor.start());
  // Not on a dumb terminal, which gets no escape sequences.
  tty::PasteMode paste(echo, addressing_);
  for (;;) {
    // A stop while the console waits leaves the reply in full as it
    // stands, so that the shell's lines go below it (the echo is all out).
    echo.flush();
    const Event e = [&] {
      const ArmedStopLayout armed(echo.fd(), editor.stopLayout());
      return nextEvent();
    }();
    checkOutput();
    if (e.kind == Event::Kind::kEnd) return Reply{Reply::Ending::kInputEnded, {}};
    if (e.kind == Event::Kind::kResumed || e.kind == Event::Kind::kResized) {
      if (e.kind == Event::Kind::kResumed) paste.on();
      showAgain(editor, shown, e.kind == Event::Kind::kResumed);
      continue;
    }
    if (e.kind != Event::Kind::kKey) continue;
    if (e.key.code == TerminalKey::Code::kByte && e.key.byte >= 0x80) readWidths();
    echo.write(editor.apply(e.key, io_->now()));
    if (editor.state() == LineEditor::State::kEditing) continue;
    if (reply_.takenOff) echo.write(editor.erase());
    echo.flush();
    // The line end that follows comes through write(), as for other text.
    if (reply_.handedOn) out_.write(editor.text());
    if (editor.state() == LineEditor::State::kBreak) return Reply{Reply::Ending::kBreak, {}};
    noteReturn(e.key);
    return Reply{Reply::Ending::kLine, editor.text()};
  }
}

void TerminalConsole::readWidths() {
  if (widthsRead_) return;
  widths_ = widthsOf(codeset_.widths);
  widthsRead_ = true;
}

void TerminalConsole::endDialogue() {
  if (!dialogueEnded_) {
    dialogueEnded_ = true;
    // Nothing behind the last reply is read, not even the LF of its Return:
    // a terminal cannot be peeked, and a byte taken here is lost for the
    // shell, where an LF left is an empty command line.
    lfUntilMs_ = -1;
    // The terminal's copy of the dialogue (through the pipe's reader, or
    // written beside the file) ends on a line of its own; standard output
    // ends where the dialogue did.
    out_.flush();
    if (screen_ != Screen::kTerminal && !lineTail_.empty() && out_.error() == 0) {
      if (screen_ == Screen::kPipe) awaitPipeReader(outFd_);
      separateTerminal_.output().write("\r\n");
    }
    mirroring_ = false;
  }
  out_.flush();
  separateTerminal_.output().flush();
  tty::leave();
}

void TerminalConsole::showKeyWait(bool again) {
  const int columns = width();
  if (again) out_.write(freshLine(columns) + lineTail_);
  // The text filling its row leaves the cursor in the deferred wrap, shown
  // on its last character: the cursor goes on to the next row instead.
  const auto size = static_cast<long>(lineTail_.size());
  const bool fills = addressing_ && size > 0 && ascii(lineTail_) && size % columns == 0;
  belowText_ = fills;
  if (fills) out_.write("\r\n");
  out_.flush();
}

void TerminalConsole::awaitAnyKey() {
  out_.flush();
  if (io_->ending()) return;  // the program ends by a signal instead
  if (!tty::keyboardMode()) tty::applyKeyboardMode();
  io_->discardTypedAhead(kKeyWaitPauseMs);
  decoder_ = KeyDecoder();
  lookahead_.reset();
  lfUntilMs_ = -1;
  showKeyWait(false);
  for (;;) {
    Event e = nextEvent();
    if (e.kind == Event::Kind::kKey) {
      takeCharacter(e.key);  // all of it, none left for the shell
      break;
    }
    if (ended_ || io_->ending()) break;
    if (e.kind == Event::Kind::kResumed) showKeyWait(true);
  }
  // The cursor already stands at the start of the row below the text, where
  // the line end that follows would put it; going back up into the wrap
  // would depend on the width the rows have now, after a resize.
  lineEndDone_ = std::exchange(belowText_, false);
  tty::leave();
}

}  // namespace dirvex
