// The terminal's mode for the dialogue, kept in one place: the settings as
// the user had them, the keyboard mode (raw single keys, no echo, no
// signal keys), bracketed paste while a reply is edited, and the signal
// handlers that put the terminal back on every way out: a stop (and the
// keyboard mode again on continue), an ending signal (through
// host/signals), std::terminate, exit, and the faults (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS), which then take their default
// action, a core dump included, or go on to the handler that was in place
// before (a sanitizer's). The settings live where those handlers reach
// them: there is one terminal per process.
#ifndef DIRVEX_TERMINAL_TTY_MODE_H_
#define DIRVEX_TERMINAL_TTY_MODE_H_

#include <csignal>
#include <cstddef>
#include <string_view>

#include "terminal/output.h"

namespace dirvex::tty {

// Keeps the settings of the terminal `fd`, puts the handlers in place and
// turns the keyboard mode on, keeping keys already typed. False, and
// nothing changed, when `fd` is no terminal.
bool enter(int fd);

// Turns the keyboard mode on again (a key wait after the dialogue).
void applyKeyboardMode() noexcept;

// What a stop does to the terminal, around `stop`, which returns once the
// job is continued (or was never stopped): the settings as the user had
// them and bracketed paste off meanwhile, then the keyboard mode and
// bracketed paste on again where the dialogue has them. The stop's handler
// runs the stop itself inside it; safe in a signal handler.
void aroundStop(void (*stop)() noexcept) noexcept;

// The most bytes armStopLayout() takes.
constexpr std::size_t kStopLayoutMost = 32768;

// Arms `bytes`, which leave a reply on the screen in full as it stands
// (the reply editor's layout for a stop), to be written to `fd` as the
// next stop begins (aroundStop()), before anything else, once; for while
// the console waits, with all it wrote out. Nothing is armed for bytes
// beyond kStopLayoutMost. Not to be called in a signal handler.
void armStopLayout(int fd, std::string_view bytes) noexcept;
// Nothing is written at a stop any more.
void disarmStopLayout() noexcept;
// True when a stop wrote the armed layout since the last look; the
// reply is then to be shown again, as after a continue, also when the
// system dropped the stop.
bool takeStopLayoutWritten() noexcept;

// After a continue: the keyboard mode again while the dialogue wants it,
// since the shell may have set the terminal its own way meanwhile, even
// when the stop (SIGSTOP) left the settings as they were.
void resume() noexcept;

// True while the terminal is in the keyboard mode.
bool keyboardMode() noexcept;

// Ends the keyboard mode for good: the terminal's settings as they were.
void leave() noexcept;

// True when the user's settings make Ctrl-Z stop the job (ISIG, and
// Ctrl-Z as the suspend character).
bool ctrlZStops() noexcept;

// A resize (SIGWINCH) or a continue (SIGCONT) since the last look; each
// flag is cleared by its look.
bool takeResized() noexcept;
bool takeContinued() noexcept;
// True when the window's size may have changed since the last look: after
// a resize, and after every continue, since a resize while the job was
// stopped went to the shell.
bool takeSizeChanged() noexcept;

// SIGWINCH and SIGCONT are blocked but while the console waits for input:
// the signal mask to wait with (ppoll), so that none goes unseen between a
// look at the flags and the wait.
const sigset_t& waitMask() noexcept;

// Lets a resize or continue that came while the console was not waiting
// set its flag now.
void takeWaitSignals() noexcept;

// Bracketed paste mode on the terminal, on while it lives: turned off on
// every way out, a stop included (the handlers see to that), and on again
// after a stop.
class PasteMode {
 public:
  // Turns it on when `wanted`, written through `screen`.
  PasteMode(Output& screen, bool wanted);
  ~PasteMode();
  PasteMode(const PasteMode&) = delete;
  PasteMode& operator=(const PasteMode&) = delete;
  PasteMode(PasteMode&&) = delete;
  PasteMode& operator=(PasteMode&&) = delete;
  // On again, after a stop; nothing when the stop's handler saw to it.
  void on();

 private:
  Output& screen_;
  bool wanted_;
};

}  // namespace dirvex::tty

#endif  // DIRVEX_TERMINAL_TTY_MODE_H_
