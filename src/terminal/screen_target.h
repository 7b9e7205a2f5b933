// Where the screen is, seen from standard output, for a console whose
// standard input is the terminal: standard output itself, a pipe whose
// reader may show it on the terminal (tee, cat), or a file. The terminal's
// own writes (echo, redraws, mode sequences) then go to the terminal by a
// descriptor of its own.
#ifndef DIRVEX_TERMINAL_SCREEN_TARGET_H_
#define DIRVEX_TERMINAL_SCREEN_TARGET_H_

#include "terminal/output.h"

namespace dirvex {

enum class Screen {
  kTerminal,  // standard output is the terminal
  kPipe,      // a pipe or socket, whose reader may show it on the terminal
  kFile,      // a file or device that is not shown
};

// What standard output `fd` is.
Screen screenOf(int fd);

// The terminal on `inFd` as an output of its own, for when standard
// output is not the terminal: `inFd` itself when it is open for writing;
// else the terminal opened anew by its name (`dirvex </dev/tty`), closed
// with this object; none when `inFd` is -1 or the terminal cannot be had
// (what is written to it is then lost).
class TerminalForWriting {
 public:
  explicit TerminalForWriting(int inFd);
  ~TerminalForWriting();
  TerminalForWriting(const TerminalForWriting&) = delete;
  TerminalForWriting& operator=(const TerminalForWriting&) = delete;
  TerminalForWriting(TerminalForWriting&&) = delete;
  TerminalForWriting& operator=(TerminalForWriting&&) = delete;
  Output& output() { return out_; }

 private:
  struct Opened {
    int fd;
    bool owned;
  };
  static Opened open(int inFd);
  explicit TerminalForWriting(Opened opened);

  bool owned_;
  Output out_;
};

// With standard output `fd` a pipe or socket: waits a little (half a
// second at most) for its reader to take what was written, then a moment
// for the reader to show it.
void awaitPipeReader(int fd);

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_SCREEN_TARGET_H_
