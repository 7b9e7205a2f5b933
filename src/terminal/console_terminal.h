// The console for a terminal on standard input: raw single keys, escape
// sequences as one key, the reply editor, Ctrl-C, Ctrl-Z and job control,
// resizes, and the terminal's settings restored on every way out. Input is
// read one byte at a time, so that keys typed behind the dialogue's last
// reply stay in the terminal for the next program.
#ifndef DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_
#define DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_

#include <cstddef>
#include <optional>
#include <string>

#include "terminal/cell_width.h"
#include "terminal/console.h"
#include "terminal/key_decoder.h"
#include "terminal/output.h"

namespace dirvex {

class TerminalConsole : public Console {
 public:
  // The pause before the key wait of "Hit any key to return to system".
  static constexpr int kKeyWaitPauseMs = 300;

  // Where the screen is, seen from standard output.
  enum class Screen {
    kTerminal,  // standard output is the terminal
    kPipe,      // a pipe or socket, whose reader may show it on the terminal (tee, cat)
    kFile,      // a file or device that is not shown
  };

  // The locale whose cell widths the terminal shows: the user's (a UTF-8
  // locale), C.UTF-8 (the C locale, taken as UTF-8), or none (an 8-bit
  // codeset, one cell a byte).
  enum class WidthSource { kUser, kCUtf8, kNone };

  // Puts the terminal on `inFd` into the dialogue's keyboard mode at once,
  // keeping keys already typed, so that they are not echoed.
  TerminalConsole(int inFd, int outFd);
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
  // line end (the label); `column` is not needed here.
  std::string readReply(int column) override;
  void endDialogue() override;
  bool interactive() const override { return screen_ == Screen::kTerminal; }
  void awaitAnyKey() override;

 private:
  // Reads the cell widths of the locale, once.
  void readWidths();

  struct Event {
    enum class Kind { kKey, kEnd, kResized, kResumed };
    Kind kind = Kind::kEnd;
    TerminalKey key;
  };
  // Waits for the next key, or for a resize or a resume from a stop.
  Event nextEvent();
  // Ctrl-Z: the terminal as it was, then the job stopped.
  void suspend();
  // The width of the terminal the reply is shown on, and its rows.
  int replyWidth();
  // Where the terminal itself is written: standard output when it is the
  // terminal, else the terminal opened for writing. Echo, redraws and mode
  // sequences go there, never into a file or pipe.
  Output& terminal() { return screen_ == Screen::kTerminal ? out_ : terminalOut_; }
  // Moves the terminal's cursor to the start of a row of its own: the row
  // it stands in when it stands at that row's start, else the next one.
  std::string freshLine(int width) const;
  // With standard output a pipe: waits a little for its reader to take
  // what was written, before the echo of a reply goes to the terminal.
  void awaitPipeReader();
  // Writes out what is queued for standard output; throws OutputFailed
  // when that has failed.
  void checkOutput();
  int replyRows();

  // Bracketed paste mode, on while a reply is edited: turned off on every
  // way out of it, a stop included (the signal handlers see to that).
  class PasteMode {
   public:
    // Turns it on when `wanted`, shown through `screen`, the terminal `fd`.
    PasteMode(Output& screen, int fd, bool wanted);
    ~PasteMode();
    PasteMode(const PasteMode&) = delete;
    PasteMode& operator=(const PasteMode&) = delete;
    PasteMode(PasteMode&&) = delete;
    PasteMode& operator=(PasteMode&&) = delete;
    // On again, after a stop.
    void on();

   private:
    Output& screen_;
    int fd_;
    bool wanted_;
  };

  int inFd_;
  int outFd_;
  Screen screen_;
  bool utf8_;  // the locale's codeset: how reply bytes show on the screen
  WidthSource widthSource_;
  CellWidths widths_;  // the locale's cell widths, once a reply needs them
  bool widthsRead_ = false;
  bool addressing_;  // the terminal moves its cursor by escape sequences
  int width_ = 80;
  Output out_;
  // The terminal opened for writing, when standard output is not the
  // terminal and standard input is open for reading only.
  class OwnedFd {
   public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd();
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&&) = delete;
    OwnedFd& operator=(OwnedFd&&) = delete;
    int get() const { return fd_; }

   private:
    int fd_;
  };
  OwnedFd ownedTerminal_;
  Output terminalOut_;    // the terminal, when standard output is not the terminal
  bool mirroring_;        // standard output's text is shown on the terminal too (a file)
  std::string lineTail_;  // what was written behind the last line end
  std::string lastLine_;  // the last line that was ended, without its line end
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_
