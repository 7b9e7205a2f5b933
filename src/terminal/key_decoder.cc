#include "terminal/key_decoder.h"

namespace dirvex {

namespace {

constexpr std::uint8_t kEscByte = 0x1B;

using Code = TerminalKey::Code;

TerminalKey key(Code code) { return TerminalKey{code, 0}; }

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

}  // namespace

TerminalKey KeyDecoder::finishCsi(std::uint8_t final) {
  state_ = State::kGround;
  if (final != '~') return key(letterKey(final));
  switch (firstParameter_) {
    case 1:
    case 7:
      return key(Code::kHome);
    case 2:
      return key(Code::kInsert);
    case 3:
      return key(Code::kDelete);
    case 4:
    case 8:
      return key(Code::kEnd);
    case 5:
      return key(Code::kPageUp);
    case 6:
      return key(Code::kPageDown);
    default:
      return key(Code::kOther);
  }
}

std::optional<TerminalKey> KeyDecoder::feed(std::uint8_t b) {
  switch (state_) {
    case State::kGround:
      if (b == kEscByte) {
        state_ = State::kEscape;
        return std::nullopt;
      }
      return TerminalKey{Code::kByte, b};

    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        firstParameter_ = -1;
        inFirstParameter_ = true;
        return std::nullopt;
      }
      if (b == 'O') {
        state_ = State::kSs3;
        return std::nullopt;
      }
      if (b == kEscByte) return std::nullopt;  // ESC ESC x: Alt with a sequence
      state_ = State::kGround;
      return key(Code::kOther);  // Alt and a key

    case State::kCsi:
      if (b >= '0' && b <= '9') {
        if (inFirstParameter_) {
          int digit = b - '0';
          firstParameter_ = firstParameter_ < 0 ? digit : (firstParameter_ % 1000) * 10 + digit;
        }
        return std::nullopt;
      }
      if (b == ';' || b == ':') {
        inFirstParameter_ = false;
        return std::nullopt;
      }
      if (b >= 0x20 && b <= 0x3F) return std::nullopt;  // other parameter and intermediate bytes
      if (b == '[' && firstParameter_ < 0 && inFirstParameter_) {
        state_ = State::kCsiBracket;  // the Linux console's F1 to F5: ESC [ [ x
        return std::nullopt;
      }
      if (b >= 0x40 && b <= 0x7E) return finishCsi(b);
      // A byte that cannot be part of a sequence ends it.
      state_ = State::kGround;
      return key(Code::kOther);

    case State::kCsiBracket:
      state_ = State::kGround;
      return key(Code::kOther);

    case State::kSs3:
      if (b >= 0x20 && b <= 0x3F) return std::nullopt;  // modifier digits (ESC O 5 A)
      state_ = State::kGround;
      return key(letterKey(b));
  }
  return std::nullopt;
}

std::optional<TerminalKey> KeyDecoder::timeout() {
  State was = state_;
  state_ = State::kGround;
  switch (was) {
    case State::kGround:
      return std::nullopt;
    case State::kEscape:
      return key(Code::kEsc);
    default:
      return key(Code::kOther);
  }
}

}  // namespace dirvex
