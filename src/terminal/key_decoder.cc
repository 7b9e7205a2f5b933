#include "terminal/key_decoder.h"

#include <string_view>

namespace dirvex {

namespace {

constexpr std::uint8_t kEscByte = 0x1B;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kDel = 0x7F;
// What ends a bracketed paste.
constexpr std::string_view kPasteEndMarker = "\x1b[201~";
constexpr int kPasteStartParameter = 200;
constexpr int kPasteEndParameter = 201;

using Code = TerminalKey::Code;

// The key of a cursor or editing final letter (ESC [ x and ESC O x).
Code letterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return Code::kUp;
    case 'B':
      return Code::kDown;
    case 'C':
      return Code::kRight;
    case 'D':
      return Code::kLeft;
    case 'H':
      return Code::kHome;
    case 'F':
      return Code::kEnd;
    default:
      return Code::kOther;
  }
}

// A byte that may stand inside a sequence: the printable ASCII ones.
bool sequenceByte(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// The editor's key of Alt and `b`, or kByte for none. Alt with a capital
// letter is none: Esc and then a capital typed fast are the same bytes, and
// file names are often written in capitals.
Code altKey(std::uint8_t b) {
  switch (b) {
    case 'b':
      return Code::kWordLeft;
    case 'f':
      return Code::kWordRight;
    case 'd':
      return Code::kDeleteWord;
    case kDel:
    case kBackspace:
      return Code::kDeleteWordBack;
    default:
      return Code::kByte;
  }
}

// A final byte of a CSI or SS3 sequence.
bool finalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The character of an application keypad key by the final of its SS3
// sequence, or 0 for none: digits, * + , - . /, = and Enter.
std::uint8_t keypadCharacter(std::uint8_t final) {
  if (final >= 'p' && final <= 'y') return static_cast<std::uint8_t>('0' + (final - 'p'));
  switch (final) {
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    case 'M':
      return '\r';
    default:
      return 0;
  }
}

}  // namespace

void KeyDecoder::emit(TerminalKey key) {
  if (queued_ == queue_.size()) return;  // callers take the keys after every call
  queue_[(head_ + queued_) % queue_.size()] = key;
  ++queued_;
}

std::optional<TerminalKey> KeyDecoder::next() {
  if (queued_ == 0) return std::nullopt;
  TerminalKey key = queue_[head_];
  head_ = (head_ + 1) % queue_.size();
  --queued_;
  return key;
}

long KeyDecoder::escWaitMs() const {
  return escMode_ == EscMode::kKey ? kEscDelayMs : kSequenceWindowMs;
}

void KeyDecoder::finish(Code code, std::uint8_t byte) {
  emit(TerminalKey{code, byte, false});
  state_ = code == Code::kPasteStart ? State::kPaste : State::kGround;
  marker_ = 0;
}

void KeyDecoder::giveEscs() {
  for (; escapes_ > 0; --escapes_) finish(Code::kEsc);
}

void KeyDecoder::giveSs3(std::uint8_t b, long nowMs) {
  finish(Code::kEsc);
  emit(TerminalKey{Code::kByte, 'O', false});
  for (std::size_t i = 0; i < ss3Length_; ++i) emit(TerminalKey{Code::kByte, ss3_[i], false});
  ground(b, nowMs);
}

void KeyDecoder::finishCsi(std::uint8_t final) {
  const bool bare = csiBytes_ == 0;
  if (final == 'M' && bare) {  // X10 mouse: three bytes follow
    state_ = State::kMouse;
    mouseBytes_ = 3;
    return;
  }
  if ((final == 'M' || final == 'm') && sgr_) return finish(Code::kMouse);
  if (final == 'M' && !bare) return finish(Code::kMouse);  // urxvt
  if ((final == 'I' || final == 'O') && bare) return finish(Code::kFocus);
  if (sgr_) return finish(Code::kOther);
  if (final != '~') {
    Code code = letterKey(final);
    // xterm's modifier parameter: 1 and the sum of Shift 1, Alt 2, Ctrl 4.
    int modifiers = parameters_[1] - 1;
    bool word = modifiers > 0 && (modifiers & 6) != 0;
    if (word && code == Code::kLeft) code = Code::kWordLeft;
    if (word && code == Code::kRight) code = Code::kWordRight;
    return finish(code);
  }
  switch (parameters_[0]) {
    case 1:
    case 7:
      return finish(Code::kHome);
    case 2:
      return finish(Code::kInsert);
    case 3:
      return finish(Code::kDelete);
    case 4:
    case 8:
      return finish(Code::kEnd);
    case 5:
      return finish(Code::kPageUp);
    case 6:
      return finish(Code::kPageDown);
    case kPasteStartParameter:
      return finish(Code::kPasteStart);
    case kPasteEndParameter:
      return finish(Code::kPasteEnd);
    default:
      return finish(Code::kOther);
  }
}

void KeyDecoder::breakOff(std::uint8_t b, long nowMs) {
  finish(Code::kOther);
  ground(b, nowMs);
}

void KeyDecoder::startSequence(std::uint8_t b, long nowMs) {
  state_ = b == '[' ? State::kCsi : State::kSs3;
  escapes_ = 0;
  parameters_ = {-1, -1};
  parameter_ = 0;
  csiBytes_ = 0;
  sgr_ = false;
  mouseBytes_ = 0;
  ss3Length_ = 0;
  lastAt_ = nowMs;
}

void KeyDecoder::escape(std::uint8_t b, long nowMs) {
  long since = nowMs - lastAt_;
  if (since > escWaitMs()) {  // the wait ran out unnoticed
    giveEscs();
    return ground(b, nowMs);
  }
  // "[" or "O" starts a sequence, behind a second ESC one with Alt.
  if (b == '[' || b == 'O') return startSequence(b, nowMs);
  if (b == kEscByte && escapes_ == 1 && since <= kEscDelayMs) {
    escapes_ = 2;  // Alt with a sequence, or two Esc presses
    lastAt_ = nowMs;
    return;
  }
  // Only the last ESC can be Alt.
  while (escapes_ > 1) {
    finish(Code::kEsc);
    --escapes_;
  }
  Code alt = altKey(b);
  if (escMode_ == EscMode::kKey && alt != Code::kByte) {
    escapes_ = 0;
    return finish(alt);
  }
  giveEscs();
  ground(b, nowMs);
}

void KeyDecoder::ground(std::uint8_t b, long nowMs) {
  state_ = State::kGround;
  if (b == kEscByte) {
    state_ = State::kEscape;
    escapes_ = 1;
    lastAt_ = nowMs;
    return;
  }
  emit(TerminalKey{Code::kByte, b, false});
}

void KeyDecoder::paste(std::uint8_t b, long nowMs) {
  lastAt_ = nowMs;
  if (b == kEscByte) {
    state_ = State::kPasteMarker;
    marker_ = 1;
    return;
  }
  emit(TerminalKey{Code::kByte, b, true});
}

void KeyDecoder::csi(std::uint8_t b, long nowMs) {
  if (!sequenceByte(b)) return breakOff(b, nowMs);
  lastAt_ = nowMs;
  if (b == '[' && csiBytes_ == 0) {
    state_ = State::kCsiBracket;  // the Linux console's F1 to F5: ESC [ [ x
    return;
  }
  if (finalByte(b)) return finishCsi(b);
  if (b == '<' && csiBytes_ == 0) sgr_ = true;
  ++csiBytes_;
  if (b >= '0' && b <= '9') {
    if (parameter_ < parameters_.size()) {
      int& p = parameters_[parameter_];
      p = p < 0 ? b - '0' : (p % 1000) * 10 + (b - '0');
    }
  } else if (b == ';' || b == ':') {
    ++parameter_;
  }
  // Other parameter bytes and the intermediate bytes only go on.
}

void KeyDecoder::ss3(std::uint8_t b, long nowMs) {
  if (b >= '0' && b <= '9' && ss3Length_ < ss3_.size()) {  // modifiers (ESC O 5 A)
    ss3_[ss3Length_++] = b;
    lastAt_ = nowMs;
    return;
  }
  if (!finalByte(b)) return giveSs3(b, nowMs);
  if (b == 'd') return finish(Code::kWordLeft);  // rxvt's Ctrl-Left
  if (b == 'c') return finish(Code::kWordRight);
  if (const std::uint8_t c = keypadCharacter(b); c != 0) {
    // With a modifier a keypad key gives no character.
    return ss3Length_ == 0 ? finish(Code::kKeypad, c) : finish(Code::kOther);
  }
  return finish(letterKey(b));
}

void KeyDecoder::feed(std::uint8_t b, long nowMs) {
  switch (state_) {
    case State::kGround:
      return ground(b, nowMs);

    case State::kEscape:
      return escape(b, nowMs);

    case State::kCsi:
      return csi(b, nowMs);

    case State::kCsiBracket:
      if (!sequenceByte(b)) return breakOff(b, nowMs);
      return finish(Code::kOther);

    case State::kMouse:
      // Any byte: the report's button and position, each 32 more than its value.
      lastAt_ = nowMs;
      if (--mouseBytes_ == 0) finish(Code::kMouse);
      return;

    case State::kSs3:
      return ss3(b, nowMs);

    case State::kPaste:
      return paste(b, nowMs);

    case State::kPasteMarker: {
      if (b == static_cast<std::uint8_t>(kPasteEndMarker[marker_])) {
        lastAt_ = nowMs;
        if (++marker_ == kPasteEndMarker.size()) finish(Code::kPasteEnd);
        return;
      }
      // No end after all: the bytes taken for one were pasted text.
      for (std::size_t i = 0; i < marker_; ++i) {
        emit(TerminalKey{Code::kByte, static_cast<std::uint8_t>(kPasteEndMarker[i]), true});
      }
      state_ = State::kPaste;
      marker_ = 0;
      return paste(b, nowMs);
    }
  }
}

long KeyDecoder::waitMs(long nowMs) const {
  long until = -1;
  switch (state_) {
    case State::kGround:
      return -1;
    case State::kEscape:
      until = lastAt_ + escWaitMs();
      break;
    default:
      until = lastAt_ + kSequenceWindowMs;
      break;
  }
  return until > nowMs ? until - nowMs : 0;
}

void KeyDecoder::expire(long nowMs) {
  if (!pending() || waitMs(nowMs) > 0) return;
  switch (state_) {
    case State::kEscape:
      giveEscs();
      return;
    case State::kPaste:
    case State::kPasteMarker:
      // The paste ends here; an end marker cut short is its end.
      return finish(Code::kPasteEnd);
    default:
      return finish(Code::kOther);
  }
}

}  // namespace dirvex
