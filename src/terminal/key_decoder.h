// Turns the bytes a terminal sends into keys. Function, cursor, editing,
// keypad and Alt keys arrive as escape sequences; each whole sequence is
// one key. Pure: the caller tells the time.
//
// The two families of sequences that keys send are parsed by their grammar,
// not by a list of the keys known:
// - CSI: ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F and
//   a final byte 0x40-0x7E. Among them are the mouse reports of SGR
//   (ESC [ < b ; x ; y M or m) and urxvt (ESC [ b ; x ; y M), and the focus
//   reports ESC [ I and ESC [ O; an X10 mouse report is ESC [ M and the
//   three bytes behind it, whatever they are.
// - SS3: ESC O, modifier digits, and a final byte 0x40-0x7E. The
//   application keypad sends these: ESC O p to ESC O y are its digits,
//   j k l m n o its * + , - . /, X its = and M its Enter (kKeypad).
// A sequence the decoder has no key for is kOther. A byte that cannot
// stand in the sequence (a control byte, ESC, a byte beyond ASCII) ends it
// as one kOther key and is then taken anew.
//
// Timing. The bytes of one sequence may arrive apart, as a slow or remote
// link delivers them; inside a started sequence each byte may come up to
// kSequenceWindowMs after the one before, and a sequence cut short is one
// kOther key.
//
// Esc and the key behind it (why: doc/design.md). ESC and a byte is Esc
// and then that byte as a key of its own, unless the
// byte begins a sequence ("[" or "O", or ESC and one of them: Alt with a
// cursor key) or, where a reply is edited, one of the editor's Alt keys
// (Alt-b, Alt-f, Alt-d, Alt-Backspace). An "O" that a byte follows which
// is neither a final nor a digit (ESC O 2 .) is Esc, "O" and the bytes
// behind it; ESC O cut short by the time is one kOther key. What a lone
// Esc with nothing behind it is depends on where the keys go (setEscMode):
// - Where Esc is a key (a reply), ESC with no byte behind it within
//   kEscDelayMs is Esc, given once that wait has run out (expire()). What
//   comes later is keys of their own: nothing takes a given key back, so
//   the rest of a sequence that came too late is typed text.
// - Where Esc does nothing (a single-key question), a "[" or "O" that comes
//   within kSequenceWindowMs of the ESC still starts a sequence, so the
//   rest of a split sequence never counts as typed.
//
// Bracketed paste. Between ESC [ 200 ~ and ESC [ 201 ~ every byte is pasted
// text (TerminalKey::pasted), control bytes and ESC included; the markers
// are keys of their own (kPasteStart, kPasteEnd). A paste whose end marker
// does not come within kSequenceWindowMs of its last byte ends there.
//
// Every byte becomes part of exactly one key; only the end of a paste that
// ran out of time comes with none.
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
    kWordLeft,        // Alt-B, Ctrl-Left, Alt-Left
    kWordRight,       // Alt-F, Ctrl-Right, Alt-Right
    kDeleteWordBack,  // Alt-Backspace: ESC DEL or ESC BS
    kDeleteWord,      // Alt-D
    kPasteStart,      // the start of a bracketed paste
    kPasteEnd,        // its end
    kKeypad,          // an application keypad key: `byte` is its character, CR for Enter
    kMouse,           // a mouse report
    kFocus,           // the window gained or lost the focus
    kOther,           // any other sequence: function keys, modified keys
  };
  Code code = Code::kByte;
  std::uint8_t byte = 0;  // for kByte and kKeypad
  // A byte of a bracketed paste.
  bool pasted = false;
  bool operator==(const TerminalKey& o) const {
    return code == o.code && byte == o.byte && pasted == o.pasted;
  }
};

class KeyDecoder {
 public:
  // Without a byte after ESC for this long, ESC is a lone Esc where Esc is
  // a key; a byte within it may make an Alt key of the editor.
  static constexpr long kEscDelayMs = 50;
  // How far apart the bytes of one sequence, or of a paste, may arrive.
  static constexpr long kSequenceWindowMs = 500;

  enum class EscMode {
    kKey,      // a reply: a lone Esc is a key, it comes after kEscDelayMs
    kIgnored,  // a question: a lone Esc does nothing, the rest of a sequence may come later
  };
  void setEscMode(EscMode mode) { escMode_ = mode; }

  // Feeds the next byte, received at `nowMs` (any steady clock). The keys it
  // completes are then taken with next(), before the next feed() or
  // expire().
  void feed(std::uint8_t b, long nowMs);

  // The next completed key, if any.
  std::optional<TerminalKey> next();

  // How long, from `nowMs`, the caller may wait for a byte before it must
  // call expire(); -1 when there is no limit.
  long waitMs(long nowMs) const;

  // The time to wait passed with no further byte: completes a lone Esc, a
  // sequence cut short or a paste without its end. Does nothing before its
  // time.
  void expire(long nowMs);

  // True while a started sequence or paste waits for more bytes.
  bool pending() const { return state_ != State::kGround; }

 private:
  enum class State {
    kGround,
    kEscape,
    kCsi,
    kCsiBracket,
    kMouse,  // the three bytes of an X10 mouse report
    kSs3,
    kPaste,
    kPasteMarker
  };
  // How long ESC waits for the byte behind it.
  long escWaitMs() const;
  // Starts an ESC [ or ESC O sequence at its second byte `b`.
  void startSequence(std::uint8_t b, long nowMs);
  // Takes `b` outside any sequence.
  void ground(std::uint8_t b, long nowMs);
  // Takes `b` inside a paste.
  void paste(std::uint8_t b, long nowMs);
  // Queues a completed key.
  void emit(TerminalKey key);
  // Ends the started sequence as the key `code` (with `byte` for kKeypad).
  void finish(TerminalKey::Code code, std::uint8_t byte = 0);
  // Gives the ESC bytes waiting for a byte behind them as Esc keys.
  void giveEscs();
  // Takes `b` behind one or two ESC bytes.
  void escape(std::uint8_t b, long nowMs);
  // Takes `b` inside a CSI sequence.
  void csi(std::uint8_t b, long nowMs);
  // Ends a CSI sequence at its final byte.
  void finishCsi(std::uint8_t final);
  // Takes `b` inside an SS3 sequence.
  void ss3(std::uint8_t b, long nowMs);
  // Ends the started sequence as one refused key and takes `b` anew.
  void breakOff(std::uint8_t b, long nowMs);
  // Gives ESC O and the digits behind it as keys of their own, then takes
  // `b` anew: an "O" sequence that `b` does not complete.
  void giveSs3(std::uint8_t b, long nowMs);

  EscMode escMode_ = EscMode::kKey;
  State state_ = State::kGround;
  long lastAt_ = 0;                    // when the sequence's last byte came
  int escapes_ = 0;                    // ESC bytes waiting for the byte behind them: 1 or 2
  std::array<std::uint8_t, 4> ss3_{};  // the digits of an "O" sequence so far
  std::size_t ss3Length_ = 0;
  std::size_t marker_ = 0;           // bytes of a paste's end marker matched so far
  std::array<int, 2> parameters_{};  // the first two parameters; -1: none
  std::size_t parameter_ = 0;        // the one being read
  std::size_t csiBytes_ = 0;         // parameter and intermediate bytes so far
  bool sgr_ = false;                 // the parameters began with "<"
  int mouseBytes_ = 0;               // bytes of an X10 mouse report still to come
  std::array<TerminalKey, 24> queue_{};
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_KEY_DECODER_H_
