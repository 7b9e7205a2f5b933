// Turns the bytes a terminal sends into keys. Function, cursor, editing and
// Alt keys arrive as escape sequences (ESC [ ..., ESC O x, ESC x); each whole
// sequence is one key. A lone Esc is told from the start of a sequence by
// the escape timeout: the caller reports it with timeout().
#ifndef DIRVEX_TERMINAL_KEY_DECODER_H_
#define DIRVEX_TERMINAL_KEY_DECODER_H_

#include <cstdint>
#include <optional>

namespace dirvex {

struct TerminalKey {
  enum class Code {
    kByte,  // an ordinary byte, control characters included
    kEsc,   // Esc on its own
    kUp,
    kDown,
    kLeft,
    kRight,
    kHome,
    kEnd,
    kInsert,
    kDelete,
    kPageUp,
    kPageDown,
    kOther,  // any other sequence: function keys, Alt keys, modified keys
  };
  Code code = Code::kByte;
  std::uint8_t byte = 0;  // for kByte
  bool operator==(const TerminalKey&) const = default;
};

class KeyDecoder {
 public:
  // Feeds the next byte; returns the key it completes, if any.
  std::optional<TerminalKey> feed(std::uint8_t b);

  // True while a started sequence waits for more bytes.
  bool pending() const { return state_ != State::kGround; }

  // The escape timeout passed with no further byte: returns Esc for a lone
  // Esc, or kOther for a sequence that was cut short.
  std::optional<TerminalKey> timeout();

 private:
  enum class State { kGround, kEscape, kCsi, kCsiBracket, kSs3 };
  TerminalKey finishCsi(std::uint8_t final);

  State state_ = State::kGround;
  int firstParameter_ = -1;  // -1: none yet
  bool inFirstParameter_ = true;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_KEY_DECODER_H_
