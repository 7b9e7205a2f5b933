// The console for a terminal on standard input: raw single keys, escape
// sequences as one key, the reply editor, Ctrl-C, resizes, and the
// terminal's settings restored on every way out.
#ifndef DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_
#define DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_

#include <array>
#include <cstddef>
#include <optional>

#include "terminal/console.h"
#include "terminal/key_decoder.h"
#include "terminal/output.h"

namespace dirvex {

class TerminalConsole : public Console {
 public:
  // How long the bytes of one escape sequence may lie apart.
  static constexpr int kEscapeTimeoutMs = 50;
  // The pause before the key wait of "Hit any key to return to system".
  static constexpr int kKeyWaitPauseMs = 300;

  // Puts the terminal on `inFd` into the dialogue's keyboard mode at once,
  // keeping keys already typed, so that they are not echoed.
  TerminalConsole(int inFd, int outFd);
  ~TerminalConsole() override;

  void write(std::string_view bytes) override { out_.write(bytes); }
  void flush() override { out_.flush(); }
  int width() override;
  Key readKey() override;
  std::string readReply(int column) override;
  void endDialogue() override;
  bool interactive() const override { return outIsTerminal_; }
  void awaitAnyKey() override;

 private:
  // Waits for the next key; nullopt when the input has ended.
  std::optional<TerminalKey> nextKey();
  // The next byte, waiting at most `timeoutMs` (-1: no limit); nullopt when
  // the time passed or the input ended.
  std::optional<std::uint8_t> nextByte(int timeoutMs);

  int inFd_;
  int outFd_;
  bool outIsTerminal_;
  bool utf8_;  // the locale's codeset: how reply bytes show on the screen
  int width_ = 80;
  Output out_;
  Output echoToTerminal_;  // where a reply is shown when the output is a file
  KeyDecoder decoder_;
  std::array<std::uint8_t, 256> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_CONSOLE_TERMINAL_H_
