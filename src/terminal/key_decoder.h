// Turns the bytes a terminal sends into keys. Function, cursor, editing and
// Alt keys arrive as escape sequences (ESC [ ..., ESC O x, ESC x); each whole
// sequence is one key. Pure: the caller tells the time.
//
// Timing. The bytes of one sequence may arrive apart, as a slow or remote
// link delivers them. A lone Esc is told from the start of a sequence by
// the short Esc delay: when no byte follows ESC within kEscDelayMs, the
// caller reports it with expire() and gets Esc at once. A "[" or "O" that
// still comes within kSequenceWindowMs of the ESC continues the sequence
// after all: its key then comes with afterEsc set, and the Esc given before
// is to be undone. Such a late sequence must be a whole one: ESC O with a
// final byte of no key, or cut short, was typed text after the Esc, and
// its bytes come as typed keys. Inside a started sequence, each byte may
// come up to kSequenceWindowMs after the one before; a sequence cut short
// is one key.
//
// Every byte becomes part of exactly one key (TerminalKey::bytes counts
// them), so there are never more keys than bytes.
#ifndef DIRVEX_TERMINAL_KEY_DECODER_H_
#define DIRVEX_TERMINAL_KEY_DECODER_H_

#include <array>
#include <cstddef>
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
  // The Esc key delivered just before was the start of this key's sequence.
  bool afterEsc = false;
  // How many input bytes make up this key (not compared).
  int bytes = 1;
  bool operator==(const TerminalKey& o) const {
    return code == o.code && byte == o.byte && afterEsc == o.afterEsc;
  }
};

class KeyDecoder {
 public:
  // Without a byte after ESC for this long, ESC is a lone Esc.
  static constexpr long kEscDelayMs = 50;
  // How far apart the bytes of one sequence may arrive.
  static constexpr long kSequenceWindowMs = 500;

  // Feeds the next byte, received at `nowMs` (any steady clock). The keys it
  // completes are then taken with next(), before the next feed() or
  // expire().
  void feed(std::uint8_t b, long nowMs);

  // The next completed key, if any.
  std::optional<TerminalKey> next();

  // How long, from `nowMs`, the caller may wait for a byte before it must
  // call expire(); -1 when there is no limit.
  long waitMs(long nowMs) const;

  // The time to wait passed with no further byte: completes a lone Esc or a
  // sequence cut short. Does nothing before its time.
  void expire(long nowMs);

  // True while a started sequence waits for more bytes.
  bool pending() const { return state_ != State::kGround && state_ != State::kAfterEsc; }

 private:
  enum class State { kGround, kEscape, kAfterEsc, kCsi, kCsiBracket, kSs3, kAltChar };
  // Starts an ESC [ or ESC O sequence at its second byte `b`.
  void startSequence(std::uint8_t b, long nowMs);
  // Takes `b` outside any sequence.
  void ground(std::uint8_t b, long nowMs);
  // Queues a completed key.
  void emit(TerminalKey key);
  // Ends the started sequence as the key `code`.
  void finish(TerminalKey::Code code);
  // Ends a CSI sequence at its final byte.
  void finishCsi(std::uint8_t final);
  // Ends the started sequence as one refused key and takes `b` anew.
  void breakOff(std::uint8_t b, long nowMs);
  // A late sequence that is none: its bytes are typed keys.
  void replay();
  // Keeps a late sequence's byte for replay().
  void keepLate(std::uint8_t b);
  // True while the late sequence's bytes are all kept.
  bool replayable() const;

  State state_ = State::kGround;
  long escAt_ = 0;                            // when the ESC came
  long lastAt_ = 0;                           // when the sequence's last byte came
  int taken_ = 0;                             // bytes of the started sequence so far
  bool late_ = false;                         // the started sequence follows an Esc already given
  std::array<std::uint8_t, 16> lateBytes_{};  // its bytes, while they may be typed text
  bool tooLong_ = false;                      // more of them than lateBytes_ holds
  int altNeeded_ = 0;        // continuation bytes an Alt key's character still needs
  int firstParameter_ = -1;  // -1: none yet
  bool inFirstParameter_ = true;
  std::array<TerminalKey, 24> queue_{};
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_KEY_DECODER_H_
