#include "terminal/key_decoder.h"

#include "terminal/utf8.h"

namespace dirvex {

namespace {

constexpr std::uint8_t kEscByte = 0x1B;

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

// Ends the started sequence as the key `code`, counting its bytes.
void KeyDecoder::finish(Code code) {
  emit(TerminalKey{code, 0, late_, taken_});
  state_ = State::kGround;
  taken_ = 0;
  late_ = false;
}

void KeyDecoder::finishCsi(std::uint8_t final) {
  if (final != '~') return finish(letterKey(final));
  switch (firstParameter_) {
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
    default:
      return finish(Code::kOther);
  }
}

void KeyDecoder::replay() {
  for (std::size_t i = 0; i < static_cast<std::size_t>(taken_); ++i) {
    emit(TerminalKey{Code::kByte, lateBytes_[i], false, 1});
  }
  state_ = State::kGround;
  taken_ = 0;
  late_ = false;
}

void KeyDecoder::keepLate(std::uint8_t b) {
  if (!late_) return;
  if (static_cast<std::size_t>(taken_) < lateBytes_.size()) {
    lateBytes_[static_cast<std::size_t>(taken_)] = b;
  } else {
    tooLong_ = true;  // no typed text: a sequence
  }
}

bool KeyDecoder::replayable() const { return late_ && !tooLong_; }

void KeyDecoder::breakOff(std::uint8_t b, long nowMs) {
  if (replayable()) {
    replay();
  } else {
    finish(Code::kOther);
  }
  ground(b, nowMs);
}

void KeyDecoder::startSequence(std::uint8_t b, long nowMs) {
  state_ = b == '[' ? State::kCsi : State::kSs3;
  firstParameter_ = -1;
  inFirstParameter_ = true;
  lastAt_ = nowMs;
}

void KeyDecoder::ground(std::uint8_t b, long nowMs) {
  state_ = State::kGround;
  if (b == kEscByte) {
    state_ = State::kEscape;
    escAt_ = lastAt_ = nowMs;
    taken_ = 1;
    late_ = false;
    return;
  }
  emit(TerminalKey{Code::kByte, b, false, 1});
}

void KeyDecoder::feed(std::uint8_t b, long nowMs) {
  switch (state_) {
    case State::kGround:
      return ground(b, nowMs);

    case State::kAfterEsc:
      // The Esc was given; only the start of a sequence still joins it.
      if ((b == '[' || b == 'O') && nowMs - escAt_ <= kSequenceWindowMs) {
        startSequence(b, nowMs);
        taken_ = 1;
        late_ = true;
        tooLong_ = false;
        lateBytes_[0] = b;
        return;
      }
      return ground(b, nowMs);

    case State::kEscape:
      lastAt_ = nowMs;
      if (b == '[' || b == 'O') {
        startSequence(b, nowMs);
        ++taken_;
        return;
      }
      if (b == kEscByte) {  // ESC ESC x: Alt with a sequence
        ++taken_;
        return;
      }
      if (b < 0x20) return breakOff(b, nowMs);
      ++taken_;
      if (std::size_t n = utf8Length(b); n > 1) {  // Alt with a UTF-8 character
        state_ = State::kAltChar;
        altNeeded_ = static_cast<int>(n - 1);
        return;
      }
      return finish(Code::kOther);  // Alt and a key

    case State::kAltChar:
      if ((b & 0xC0) != 0x80) return breakOff(b, nowMs);
      lastAt_ = nowMs;
      ++taken_;
      if (--altNeeded_ == 0) finish(Code::kOther);
      return;

    case State::kCsi:
      if (!sequenceByte(b)) return breakOff(b, nowMs);
      lastAt_ = nowMs;
      keepLate(b);
      ++taken_;
      if (b >= '0' && b <= '9') {
        if (inFirstParameter_) {
          int digit = b - '0';
          firstParameter_ = firstParameter_ < 0 ? digit : (firstParameter_ % 1000) * 10 + digit;
        }
        return;
      }
      if (b == ';' || b == ':') {
        inFirstParameter_ = false;
        return;
      }
      if (b == '[' && firstParameter_ < 0 && inFirstParameter_) {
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
      keepLate(b);
      ++taken_;
      if (b <= 0x3F) return;  // modifier digits (ESC O 5 A)
      // Late, only a final byte of a key makes this a sequence: F1 to F4
      // or a cursor key.
      if (replayable() && letterKey(b) == Code::kOther && !(b >= 'P' && b <= 'S')) return replay();
      return finish(letterKey(b));
  }
}

long KeyDecoder::waitMs(long nowMs) const {
  long until = -1;
  switch (state_) {
    case State::kGround:
    case State::kAfterEsc:
      return -1;
    case State::kEscape:
      until = lastAt_ + kEscDelayMs;
      break;
    default:
      until = lastAt_ + kSequenceWindowMs;
      break;
  }
  return until > nowMs ? until - nowMs : 0;
}

void KeyDecoder::expire(long nowMs) {
  if (!pending() || waitMs(nowMs) > 0) return;
  if (state_ == State::kEscape) {
    // Esc, or ESC ESC: one Esc; a "[" or "O" may still follow.
    emit(TerminalKey{Code::kEsc, 0, false, taken_});
    state_ = State::kAfterEsc;
    taken_ = 0;
    return;
  }
  if (replayable()) return replay();
  finish(Code::kOther);
}

}  // namespace dirvex
