#include "terminal/line_editor.h"

namespace dirvex {

namespace {

using Code = TerminalKey::Code;

constexpr std::uint8_t ctrl(char c) { return static_cast<std::uint8_t>(c & 0x1F); }

bool isContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The length a UTF-8 lead byte announces, or 1 for a byte that leads none.
std::size_t announcedLength(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

}  // namespace

std::size_t LineEditor::glyphLength(std::size_t at) const {
  if (!utf8_) return 1;
  auto lead = static_cast<std::uint8_t>(text_[at]);
  std::size_t length = announcedLength(lead);
  if (at + length > text_.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(static_cast<std::uint8_t>(text_[at + i]))) return 1;
  }
  return length;
}

std::size_t LineEditor::glyphCountUpTo(std::size_t byteIndex) const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < byteIndex; i += glyphLength(i)) ++count;
  return count;
}

std::size_t LineEditor::previousGlyph(std::size_t at) const {
  std::size_t last = 0;
  for (std::size_t i = 0; i < at; i += glyphLength(i)) last = i;
  return last;
}

std::size_t LineEditor::cellOf(std::size_t byteIndex) const {
  return static_cast<std::size_t>(startColumn_) + glyphCountUpTo(byteIndex);
}

// Writes the glyph at `at`: a character as it is, a control byte as a
// blank, and a byte the terminal would not show as one character as "?".
void LineEditor::show(std::size_t at, std::size_t length, std::string& out) const {
  auto b = static_cast<std::uint8_t>(text_[at]);
  if (length > 1) {
    out.append(text_, at, length);
  } else if (b < 0x20) {
    out += ' ';
  } else if (b >= 0x80 && (utf8_ || b < 0xA0)) {
    out += '?';
  } else {
    out += static_cast<char>(b);
  }
}

void LineEditor::moveCursor(std::size_t fromCell, std::size_t toCell, std::string& out) const {
  auto w = static_cast<std::size_t>(width_);
  std::size_t fromRow = fromCell / w, toRow = toCell / w;
  std::size_t fromCol = fromCell % w, toCol = toCell % w;
  if (fromRow == toRow) {
    if (toCol < fromCol) out += "\x1b[" + std::to_string(fromCol - toCol) + "D";
    if (toCol > fromCol) out += "\x1b[" + std::to_string(toCol - fromCol) + "C";
    return;
  }
  if (toRow < fromRow) out += "\x1b[" + std::to_string(fromRow - toRow) + "A";
  if (toRow > fromRow) out += "\x1b[" + std::to_string(toRow - fromRow) + "B";
  out += '\r';
  if (toCol > 0) out += "\x1b[" + std::to_string(toCol) + "C";
}

// Rewrites the reply from `byteIndex` to its end, clears what was behind it
// when it now takes fewer cells, and puts the cursor back. The cursor
// stands at `byteIndex` before.
void LineEditor::redrawFrom(std::size_t byteIndex, bool shorter, std::string& out) {
  std::size_t written = 0;
  for (std::size_t i = byteIndex; i < text_.size();) {
    std::size_t length = glyphLength(i);
    show(i, length, out);
    i += length;
    ++written;
  }
  std::size_t endCell = cellOf(text_.size());
  auto w = static_cast<std::size_t>(width_);
  if (written > 0 && endCell % w == 0) out += "\r\n";  // leave the terminal's pending wrap
  if (shorter) out += "\x1b[J";
  moveCursor(endCell, cellOf(cursor_), out);
}

// Where the screen must be rewritten from for a change at `from`. Bytes
// before it that show as "?" may join the changed bytes into one character
// (or fall apart from them): a lone byte of 0x80 and above up to three bytes
// back. Every other glyph before `from` stays as it is.
std::size_t LineEditor::redrawStart(std::size_t from) const {
  std::size_t start = from;
  while (utf8_ && start > 0) {
    std::size_t p = previousGlyph(start);
    if (p + 3 < from || glyphLength(p) != 1 || static_cast<std::uint8_t>(text_[p]) < 0x80) break;
    start = p;
  }
  return start;
}

// Replaces the bytes from `from` to `to` with `bytes` and leaves the cursor
// behind them.
void LineEditor::replace(std::size_t from, std::size_t to, std::string_view bytes,
                         std::string& out) {
  if (text_.size() - (to - from) + bytes.size() > maxLength_) {
    out += '\a';
    return;
  }
  std::size_t redraw = redrawStart(from);
  std::size_t cellsBefore = cellOf(text_.size());
  moveCursor(cellOf(cursor_), cellOf(redraw), out);
  text_.replace(from, to - from, bytes);
  std::size_t want = from + bytes.size();
  cursor_ = redraw;
  while (cursor_ < want) cursor_ += glyphLength(cursor_);
  redrawFrom(redraw, cellOf(text_.size()) < cellsBefore, out);
}

void LineEditor::insert(std::string_view bytes, std::string& out) {
  replace(cursor_, cursor_, bytes, out);
}

void LineEditor::erase(std::size_t from, std::size_t to, std::string& out) {
  if (from < to) replace(from, to, {}, out);
}

void LineEditor::moveTo(std::size_t byteIndex, std::string& out) {
  moveCursor(cellOf(cursor_), cellOf(byteIndex), out);
  cursor_ = byteIndex;
}

// Inserts the bytes of an unfinished UTF-8 character one by one.
void LineEditor::flushPending(std::string& out) {
  std::string bytes;
  bytes.swap(pending_);
  for (char c : bytes) insert(std::string_view(&c, 1), out);
}

std::string LineEditor::apply(const TerminalKey& key) {
  std::string out;
  if (state_ != State::kEditing) return out;

  if (key.code == Code::kByte && !pending_.empty()) {
    auto b = key.byte;
    if (isContinuation(b)) {
      pending_ += static_cast<char>(b);
      if (pending_.size() == announcedLength(static_cast<std::uint8_t>(pending_[0]))) {
        std::string glyph;
        glyph.swap(pending_);
        insert(glyph, out);
      }
      return out;
    }
  }
  flushPending(out);

  switch (key.code) {
    case Code::kByte: {
      std::uint8_t b = key.byte;
      if (b == '\r' || b == '\n') {
        moveTo(text_.size(), out);
        state_ = State::kDone;
      } else if (b == ctrl('C')) {
        moveTo(text_.size(), out);
        state_ = State::kBreak;
      } else if (b == 0x7F || b == ctrl('H')) {
        if (cursor_ > 0) erase(previousGlyph(cursor_), cursor_, out);
      } else if (b == ctrl('D')) {
        if (cursor_ < text_.size()) erase(cursor_, cursor_ + glyphLength(cursor_), out);
      } else if (b == ctrl('U')) {
        moveTo(0, out);
        erase(0, text_.size(), out);
      } else if (b == ctrl('K')) {
        erase(cursor_, text_.size(), out);
      } else if (b == ctrl('A')) {
        moveTo(0, out);
      } else if (b == ctrl('E')) {
        moveTo(text_.size(), out);
      } else if (b == ctrl('B')) {
        if (cursor_ > 0) moveTo(previousGlyph(cursor_), out);
      } else if (b == ctrl('F')) {
        if (cursor_ < text_.size()) moveTo(cursor_ + glyphLength(cursor_), out);
      } else if (b == '\t' || b >= 0x20) {
        if (utf8_ && announcedLength(b) > 1) {
          pending_ += static_cast<char>(b);
        } else {
          char c = static_cast<char>(b);
          insert(std::string_view(&c, 1), out);
        }
      }
      // Other control keys do nothing in a reply.
      break;
    }
    case Code::kEsc:
      moveTo(0, out);
      erase(0, text_.size(), out);
      break;
    case Code::kLeft:
      if (cursor_ > 0) moveTo(previousGlyph(cursor_), out);
      break;
    case Code::kRight:
      if (cursor_ < text_.size()) moveTo(cursor_ + glyphLength(cursor_), out);
      break;
    case Code::kHome:
      moveTo(0, out);
      break;
    case Code::kEnd:
      moveTo(text_.size(), out);
      break;
    case Code::kDelete:
      if (cursor_ < text_.size()) erase(cursor_, cursor_ + glyphLength(cursor_), out);
      break;
    default:
      break;  // other keys are never text
  }
  return out;
}

}  // namespace dirvex
