// The console for redirected standard input: keys and replies are read as
// bytes from a file or pipe.
#ifndef DIRVEX_TERMINAL_CONSOLE_STREAM_H_
#define DIRVEX_TERMINAL_CONSOLE_STREAM_H_

#include <array>
#include <cstddef>
#include <optional>

#include "terminal/console.h"
#include "terminal/output.h"

namespace dirvex {

// The width of a console line for output descriptor `fd`: the terminal's
// current width, or 80 when `fd` is no terminal.
int consoleWidth(int fd);

// Every key of a single-key question is the next byte. A reply ends at CR
// or LF; a LF right after a CR is the second half of a CR LF and skipped.
// Reply bytes are taken as they stand and echoed as they join the reply.
// No input beyond the dialogue's last byte is consumed: a pipe is read one
// byte at a time, and a file read ahead is set back at the dialogue's end.
class StreamConsole : public Console {
 public:
  StreamConsole(int inFd, int outFd);

  void write(std::string_view bytes) override { out_.write(bytes); }
  void flush() override { out_.flush(); }
  int outputError() const override { return out_.error(); }
  int width() override { return outIsTerminal_ ? consoleWidth(outFd_) : 80; }
  Key readKey() override;
  Reply readReply() override;
  void endDialogue() override;
  bool interactive() const override { return false; }
  void awaitAnyKey() override {}

 private:
  std::optional<std::uint8_t> nextByte();

  int inFd_;
  int outFd_;
  bool outIsTerminal_;  // only a terminal's width can change
  bool seekable_;       // the input can be set back to the first byte not taken
  Output out_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool lastWasCr_ = false;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_CONSOLE_STREAM_H_
