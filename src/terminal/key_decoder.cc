#include "terminal/key_decoder.h"

#include <string_view>

#include "terminal/utf8.h"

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

// The key of Alt and the ASCII character `b`.
Code altKey(std::uint8_t b) {
  switch (b) {
    case 'b':
    case 'B':
      return Code::kWordLeft;
    case 'f':
    case 'F':
      return Code::kWordRight;
    default:
      return Code::kOther;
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

// Ends the started sequence as the key `code`, counting its bytes.
void KeyDecoder::finish(Code code) {
  emit(TerminalKey{code, 0, false, taken_});
  state_ = code == Code::kPasteStart ? State::kPaste : State::kGround;
  taken_ = 0;
}

void KeyDecoder::giveEsc() {
  // Esc, or ESC ESC: one Esc.
  emit(TerminalKey{Code::kEsc, 0, false, taken_});
  state_ = State::kGround;
  taken_ = 0;
}

void KeyDecoder::finishCsi(std::uint8_t final) {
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
  parameters_ = {-1, -1};
  parameter_ = 0;
  lastAt_ = nowMs;
}

void KeyDecoder::ground(std::uint8_t b, long nowMs) {
  state_ = State::kGround;
  if (b == kEscByte) {
    state_ = State::kEscape;
    lastAt_ = nowMs;
    taken_ = 1;
    return;
  }
  emit(TerminalKey{Code::kByte, b, false, 1});
}

void KeyDecoder::paste(std::uint8_t b, long nowMs) {
  lastAt_ = nowMs;
  if (b == kEscByte) {
    state_ = State::kPasteMarker;
    taken_ = 1;
    return;
  }
  emit(TerminalKey{Code::kByte, b, true, 1});
}

void KeyDecoder::feed(std::uint8_t b, long nowMs) {
  switch (state_) {
    case State::kGround:
      return ground(b, nowMs);

    case State::kEscape: {
      long since = nowMs - lastAt_;
      if (since > escWaitMs()) {  // the wait ran out unnoticed
        giveEsc();
        return ground(b, nowMs);
      }
      if (b == '[' || b == 'O') {
        startSequence(b, nowMs);
        ++taken_;
        return;
      }
      if (since > kEscDelayMs) {  // too late for an Alt key: a key of its own
        giveEsc();
        return ground(b, nowMs);
      }
      lastAt_ = nowMs;
      if (b == kEscByte) {  // ESC ESC x: Alt with a sequence
        ++taken_;
        return;
      }
      if (b == kDel || b == kBackspace) {
        ++taken_;
        return finish(Code::kDeleteWordBack);
      }
      if (b < 0x20) return breakOff(b, nowMs);
      ++taken_;
      if (std::size_t n = utf8Length(b); n > 1) {  // Alt with a UTF-8 character
        state_ = State::kAltChar;
        altNeeded_ = static_cast<int>(n - 1);
        return;
      }
      return finish(altKey(b));  // Alt and a key
    }

    case State::kAltChar:
      if ((b & 0xC0) != 0x80) return breakOff(b, nowMs);
      lastAt_ = nowMs;
      ++taken_;
      if (--altNeeded_ == 0) finish(Code::kOther);
      return;

    case State::kCsi:
      if (!sequenceByte(b)) return breakOff(b, nowMs);
      lastAt_ = nowMs;
      ++taken_;
      if (b >= '0' && b <= '9') {
        if (parameter_ < parameters_.size()) {
          int& p = parameters_[parameter_];
          p = p < 0 ? b - '0' : (p % 1000) * 10 + (b - '0');
        }
        return;
      }
      if (b == ';' || b == ':') {
        ++parameter_;
        return;
      }
      if (b == '[' && parameters_[0] < 0 && parameter_ == 0) {
        state_ = State::kCsiBracket;  // the Linux console's F1 to F5: ESC [ [ x
        return;
      }
      if (b <= 0x3F) return;  // other parameter and intermediate bytes
      return finishCsi(b);

    case State::kCsiBracket:
      if (!sequenceByte(b)) return breakOff(b, nowMs);
      ++taken_;
      return finish(Code::kOther);

    case State::kSs3:
      if (!sequenceByte(b)) return breakOff(b, nowMs);
      lastAt_ = nowMs;
      ++taken_;
      if (b <= 0x3F) return;                         // modifier digits (ESC O 5 A)
      if (b == 'd') return finish(Code::kWordLeft);  // rxvt's Ctrl-Left
      if (b == 'c') return finish(Code::kWordRight);
      return finish(letterKey(b));

    case State::kPaste:
      return paste(b, nowMs);

    case State::kPasteMarker: {
      auto matched = static_cast<std::size_t>(taken_);
      if (b == static_cast<std::uint8_t>(kPasteEndMarker[matched])) {
        lastAt_ = nowMs;
        ++taken_;
        if (matched + 1 == kPasteEndMarker.size()) finish(Code::kPasteEnd);
        return;
      }
      // No end after all: the bytes taken for one were pasted text.
      for (std::size_t i = 0; i < matched; ++i) {
        emit(TerminalKey{Code::kByte, static_cast<std::uint8_t>(kPasteEndMarker[i]), true, 1});
      }
      state_ = State::kPaste;
      taken_ = 0;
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
      return giveEsc();
    case State::kPaste:
    case State::kPasteMarker:
      // The paste ends here; an end marker cut short is its end.
      return finish(Code::kPasteEnd);
    default:
      return finish(Code::kOther);
  }
}

}  // namespace dirvex
