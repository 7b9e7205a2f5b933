// The console for a terminal on standard input: the event loop that turns
// the terminal's bytes, resizes and stops into keys and redraws, for the
// single-key questions, the reply editor and the key wait. Input is read
// one byte at a time, so that keys typed behind the dialogue's last reply
// stay in the terminal for the next program. The loop takes bytes, time,
// the window's size, signals and stops only through terminal_io.h. The
// terminal's mode and the handlers that put it back are in tty_mode.h, job
// control in job_control.h, the locale's widths in locale_widths.h, and
// where the screen is in screen_target.h.
#ifndef DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_
#define DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_

#include <memory>
#include <optional>
#include <string>

#include "terminal/cell_width.h"
#include "terminal/console.h"
#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"
#include "terminal/locale_widths.h"
#include "terminal/output.h"
#include "terminal/screen_target.h"
#include "terminal/terminal_io.h"

namespace dirvex {

class TerminalConsole : public Console {
 public:
  // The pause before the key wait of "Hit any key to return to system".
  static constexpr int kKeyWaitPauseMs = 300;

  // Puts the terminal on `inFd` into the dialogue's keyboard mode at once,
  // keeping keys already typed, so that they are not echoed.
  TerminalConsole(int inFd, int outFd);
  // The same, its event loop on `io` (a scripted terminal in tests), which
  // must outlive it, with standard output `outFd` the `screen` given.
  TerminalConsole(TerminalIo& io, int inFd, int outFd, Screen screen);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  TerminalConsole(TerminalConsole&&) = delete;
  TerminalConsole& operator=(TerminalConsole&&) = delete;

  void write(std::string_view bytes) override;
  void flush() override { out_.flush(); }
  int outputError() const override { return out_.error(); }
  int width() override;
  Key readKey() override;
  // Edits the reply on the terminal behind the text written since the last
  // line end, its label.
  Reply readReply() override;
  void endDialogue() override;
  bool interactive() const override { return screen_ == Screen::kTerminal; }
  void awaitAnyKey() override;

 private:
  struct Event {
    enum class Kind { kKey, kEnd, kResized, kResumed, kTimeout };
    Kind kind = Kind::kEnd;
    TerminalKey key;
  };
  // Waits for the next key, a resize or a resume from a stop; with
  // `untilMs` (the clock of io_) not negative, no longer than that.
  Event nextEvent(long untilMs = -1);
  // A key the decoder holds (Ctrl-Z stops the job on the way), an ending
  // signal, a resume or a resize; none when the loop must wait.
  std::optional<Event> pendingEvent();
  // Until when the loop waits at `now`: the decoder's sequence window,
  // `untilMs`, and the wait for a Return's LF; -1 for no limit.
  long waitDeadline(long now, long untilMs) const;
  // Reads one byte into the decoder; the LF of a Return is skipped, and
  // the end of input noted.
  void takeByte();
  // At a key wait, a character of more than one byte is one key: takes the
  // bytes that continue the one `key` leads. True when it leads one.
  bool takeCharacter(const TerminalKey& key);

  // How a reply is shown and handed on, chosen once from what standard
  // output is.
  struct ReplyScreen {
    Output* echo = nullptr;    // where the reply is edited
    bool afterReader = false;  // the echo waits until the pipe's reader took the label
    bool takenOff = false;     // the ended reply is taken off the echo again
    bool handedOn = false;     // the ended reply is written to standard output
  };
  // The window the reply is shown in, as last drawn.
  struct Window {
    int width = 80;
    int rows = 0;
  };
  // Reads the window's size (one ioctl) and keeps its width for width().
  Window readWindow();
  // Shows the reply again after a resize or a resume: in place where label
  // and reply fit one row at the width they were drawn in and at the new
  // one, else on a fresh line.
  void showAgain(LineEditor& editor, Window& shown, bool resumed);
  // After a key taken at a question or a reply's last key: when it is the
  // CR of a Return, an LF that is the very next byte and is readable within
  // kReturnLfMs of the CR's read is that Return's own, and skipped.
  void noteReturn(const TerminalKey& key);

  // Where the terminal itself is written: standard output when it is the
  // terminal, else the terminal opened for writing. Echo, redraws and mode
  // sequences go there, never into a file or pipe.
  Output& terminal() { return screen_ == Screen::kTerminal ? out_ : separateTerminal_.output(); }
  // Moves the terminal's cursor to the start of a row of its own: the row
  // it stands in when it stands at that row's start, else the next one.
  std::string freshLine(int width) const;
  // Shows the line tail (a key wait's text) and leaves the cursor behind
  // it, out of the deferred wrap when the text fills its row.
  void showKeyWait(bool again);
  // Writes out what is queued for standard output; throws OutputFailed
  // when that has failed.
  void checkOutput();
  // Reads the cell widths of the locale, once.
  void readWidths();

  TerminalConsole(int inFd, int outFd, Screen screen);
  TerminalConsole(int inFd, int outFd, Screen screen, std::unique_ptr<TerminalIo> ownIo,
                  TerminalIo* io);

  const std::unique_ptr<TerminalIo> ownIo_;  // the POSIX terminal, when none was given
  TerminalIo* const io_;
  const int outFd_;
  const Screen screen_;
  const LocaleCodeset codeset_;  // how reply bytes show on the screen
  const bool addressing_;        // the terminal moves its cursor by escape sequences
  CellWidths widths_;            // the locale's cell widths, once a reply needs them
  bool widthsRead_ = false;
  int width_ = 80;
  Output out_;
  TerminalForWriting separateTerminal_;  // the terminal, when standard output is not the terminal
  ReplyScreen reply_;
  bool mirroring_;        // standard output's text is shown on the terminal too (a file)
  std::string lineTail_;  // what was written behind the last line end
  std::string lastLine_;  // the last line that was ended, without its line end
  KeyDecoder decoder_;
  std::optional<Event> lookahead_;  // taken while looking for the rest of a character
  bool ended_ = false;
  // When the last byte was read (the clock of io_).
  long lastReadMs_ = 0;
  // A Return's CR was read: an LF read next, by then, is its own; -1: none.
  long lfUntilMs_ = -1;
  // The key wait's cursor was moved out of the wrap to the next row.
  bool belowText_ = false;
  // The key wait left the cursor on the row below its text: a line end
  // written next is dropped.
  bool lineEndDone_ = false;
  bool dialogueEnded_ = false;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_
