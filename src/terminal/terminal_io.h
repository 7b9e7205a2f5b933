// What the terminal console's event loop waits on and reads from: the
// terminal's bytes, the clock, the window's size and the signals that
// reach the dialogue (a resize, a continue after a stop, an ending
// signal), and the job's stop. The console's event loop takes them only
// through this interface, so that it runs on a scripted terminal in tests:
// bytes at given times, signals at given moments, on a clock of the
// script's. The terminal's modes stay with tty_mode.h.
#ifndef DIRVEX_TERMINAL_TERMINAL_IO_H_
#define DIRVEX_TERMINAL_TERMINAL_IO_H_

#include <cstdint>
#include <memory>
#include <optional>

namespace dirvex {

class TerminalIo {
 public:
  // The window's size; 0 where the terminal does not tell.
  struct Size {
    int columns = 0;
    int rows = 0;
  };

  virtual ~TerminalIo() = default;

  // Milliseconds on a steady clock.
  virtual long now() = 0;

  // Waits until a byte can be read (or the input has ended: read() then
  // tells), a signal has come, or the clock reaches `deadlineMs` (-1: no
  // limit). True when read() has something to say.
  virtual bool wait(long deadlineMs) = 0;

  // Waits until the clock reaches `deadlineMs` or a signal comes; the input
  // is not looked at.
  virtual void pause(long deadlineMs) = 0;

  // One byte of input; none when the input has ended or the terminal hung
  // up.
  virtual std::optional<std::uint8_t> read() = 0;

  // The window's size now (one ioctl).
  virtual Size windowSize() = 0;

  // The pending signal flags, each cleared by its look: a resize
  // (SIGWINCH); a continue after a stop (SIGCONT), the keyboard mode then
  // already set again; the size may have changed since the last look (a
  // resize, or a continue, since a resize while stopped went to the shell).
  virtual bool takeResized() = 0;
  virtual bool takeContinued() = 0;
  virtual bool takeSizeChanged() = 0;
  // A signal that ends the program has come; not cleared.
  virtual bool ending() = 0;

  // Ctrl-Z: stops the job, the terminal as it was meanwhile, and returns
  // once it is continued; returns at once when the user's settings give
  // Ctrl-Z no stop or no shell could continue the job.
  virtual void stopJob() = 0;
  // True when no shell could continue the job after a stop.
  virtual bool orphaned() = 0;

  // Pauses `pauseMs`, signals or not, then discards the keys typed ahead.
  virtual void discardTypedAhead(long pauseMs) = 0;
};

// The terminal on `inFd`, its size read from `sizeFd`, with the signal
// handlers of tty_mode.h.
std::unique_ptr<TerminalIo> posixTerminalIo(int inFd, int sizeFd);

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_TERMINAL_IO_H_
