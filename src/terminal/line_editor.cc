#include "terminal/line_editor.h"

#include <algorithm>

#include "terminal/utf8.h"

namespace dirvex {

namespace {

using Code = TerminalKey::Code;

constexpr std::uint8_t ctrl(char c) { return static_cast<std::uint8_t>(c & 0x1F); }

}  // namespace

LineEditor::LineEditor(Options options) : options_(std::move(options)) {
  if (options_.width <= 0) options_.width = 80;
  glyphs_ = layout();
  labelGlyphs_ = glyphs_.size();  // the reply is still empty
  if (options_.height < 0) options_.height = 0;
  termCell_ = endCell();
  std::size_t w = wrapWidth();
  termPending_ = options_.cursorAddressing && termCell_ > 0 && termCell_ % w == 0;
  lastRow_ = cursorRow();
}

std::size_t LineEditor::cursorRow() const {
  return rowOf(termPending_ ? termCell_ - 1 : termCell_);
}

std::size_t LineEditor::topRow() const {
  auto height = static_cast<std::size_t>(options_.height);
  return height == 0 || lastRow_ < height ? 0 : lastRow_ - (height - 1);
}

std::size_t LineEditor::wrapWidth() const {
  // Without cursor addressing nothing is known of the wrap: one long row.
  return options_.cursorAddressing ? static_cast<std::size_t>(options_.width)
                                   : std::size_t{1} << 30;
}

// Splits `bytes` into glyphs. The label's glyphs show its bytes as they
// were written; the reply's show as the class comment says.
void LineEditor::segment(std::string_view bytes, bool isLabel, std::vector<Glyph>& out) const {
  const CellWidths& widths = options_.widths ? *options_.widths : builtIn_;
  bool joinable = false;  // the glyph before takes a combining mark
  for (std::size_t i = 0; i < bytes.size();) {
    Glyph g;
    g.begin = i;
    auto b = static_cast<std::uint8_t>(bytes[i]);
    char32_t code = 0;
    std::size_t length = options_.utf8 ? wellFormedUtf8(bytes.substr(i), code) : 1;
    bool character = length > 0 && b >= 0x20 && b != 0x7F && !(code >= 0x80 && code < 0xA0);
    if (!options_.utf8) character = b >= 0x20 && b != 0x7F && !(b >= 0x80 && b < 0xA0);
    if (length == 0) length = 1;
    g.length = length;
    int cells = character && options_.utf8 && code >= 0x80 ? widths.of(code) : 1;
    if (cells == 0 && joinable) {
      out.back().length += length;
      out.back().shown.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    if (isLabel || (character && cells > 0)) {
      g.shown = bytes.substr(i, length);
    } else {
      g.shown = b < 0x20 || b == 0x7F ? " " : "?";
    }
    g.cells = cells > 0 ? static_cast<std::size_t>(cells) : 1;
    joinable = character && cells > 0;
    out.push_back(std::move(g));
    i += length;
  }
}

std::vector<LineEditor::Glyph> LineEditor::layout() const {
  std::vector<Glyph> glyphs;
  segment(options_.label, true, glyphs);
  segment(text_, false, glyphs);
  std::size_t w = wrapWidth();
  std::size_t pos = 0;
  for (Glyph& g : glyphs) {
    g.cells = std::min(g.cells, w);
    std::size_t column = pos % w;
    if (column + g.cells > w) {
      g.pad = w - column;
      pos += g.pad;
    }
    g.cell = pos;
    pos += g.cells;
  }
  return glyphs;
}

std::size_t LineEditor::endCell() const {
  if (glyphs_.empty()) return 0;
  return glyphs_.back().cell + glyphs_.back().cells;
}

// The index in glyphs_ of the reply glyph starting at `byteIndex`, or the
// number of glyphs for the end of the reply.
std::size_t LineEditor::glyphAt(std::size_t byteIndex) const {
  std::size_t k = labelGlyphs_;
  while (k < glyphs_.size() && glyphs_[k].begin < byteIndex) ++k;
  return k;
}

std::size_t LineEditor::cellOfByte(std::size_t byteIndex) const {
  std::size_t k = glyphAt(byteIndex);
  return k < glyphs_.size() ? glyphs_[k].cell : endCell();
}

std::size_t LineEditor::previousGlyph(std::size_t byteIndex) const {
  std::size_t k = glyphAt(byteIndex);
  return k > labelGlyphs_ ? glyphs_[k - 1].begin : 0;
}

std::size_t LineEditor::nextGlyph(std::size_t byteIndex) const {
  std::size_t k = glyphAt(byteIndex);
  return k + 1 < glyphs_.size() ? glyphs_[k + 1].begin : text_.size();
}

std::size_t LineEditor::byteOfGlyph(std::size_t k) const {
  return k < glyphs_.size() ? glyphs_[k].begin : text_.size();
}

std::uint8_t LineEditor::leadOf(std::size_t k) const {
  return static_cast<std::uint8_t>(text_[glyphs_[k].begin]);
}

namespace {

// A letter or digit; every character beyond ASCII is taken as a letter.
bool wordByte(std::uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
}

bool notWordByte(std::uint8_t b) { return !wordByte(b); }

// What Ctrl-W stops at: a blank or the directory separator.
bool blankOrSlash(std::uint8_t b) { return b == ' ' || b == '\t' || b == '/'; }

}  // namespace

std::size_t LineEditor::wordStart(std::size_t byteIndex, bool (*separator)(std::uint8_t)) const {
  std::size_t k = glyphAt(byteIndex);
  while (k > labelGlyphs_ && separator(leadOf(k - 1))) --k;
  while (k > labelGlyphs_ && !separator(leadOf(k - 1))) --k;
  return byteOfGlyph(k);
}

std::size_t LineEditor::wordEnd(std::size_t byteIndex) const {
  std::size_t k = glyphAt(byteIndex);
  while (k < glyphs_.size() && !wordByte(leadOf(k))) ++k;
  while (k < glyphs_.size() && wordByte(leadOf(k))) ++k;
  return byteOfGlyph(k);
}

// Moves the terminal's cursor to `cell` within the rows the window shows,
// out of the deferred wrap first by a carriage return, so that no move
// counts from there.
void LineEditor::step(std::size_t cell, std::string& out) {
  if (termPending_) {
    out += '\r';
    termCell_ = rowStart(cursorRow());
    termPending_ = false;
  }
  if (cell == termCell_) return;
  std::size_t w = wrapWidth();
  std::size_t fromRow = rowOf(termCell_), toRow = rowOf(cell);
  std::size_t fromCol = termCell_ % w, toCol = cell % w;
  if (toRow < fromRow) out += "\x1b[" + std::to_string(fromRow - toRow) + "A";
  if (toRow > fromRow) out += "\x1b[" + std::to_string(toRow - fromRow) + "B";
  if (toCol == 0 && fromCol != 0) {
    out += '\r';
  } else if (toCol < fromCol) {
    out += "\x1b[" + std::to_string(fromCol - toCol) + "D";
  } else if (toCol > fromCol) {
    out += "\x1b[" + std::to_string(toCol - fromCol) + "C";
  }
  termCell_ = cell;
}

// Rows above the window come back by reverse index at its top row, which
// scrolls the window down and loses its bottom rows; rows below the last
// one it shows come by line feeds at the bottom.
void LineEditor::reveal(std::size_t row, std::string& out) {
  std::size_t top = topRow();
  if (row < top) {
    step(rowStart(top), out);
    for (std::size_t r = row; r < top; ++r) out += "\x1bM";
    termCell_ = rowStart(row);
    lastRow_ = row + static_cast<std::size_t>(options_.height) - 1;
    drawRows(row, std::min(top - 1, lastRow_), out);
  } else if (row > lastRow_) {
    step(rowStart(lastRow_), out);
    out.append(row - lastRow_, '\n');
    termCell_ = rowStart(row);
    std::size_t first = lastRow_ + 1;
    lastRow_ = row;
    drawRows(std::max(first, topRow()), row, out);
  }
}

void LineEditor::drawRows(std::size_t first, std::size_t last, std::string& out) {
  std::size_t w = wrapWidth();
  for (const Glyph& g : glyphs_) {
    std::size_t row = rowOf(g.cell);
    if (row < first || row > last) continue;
    step(g.cell, out);
    out += g.shown;
    termCell_ = g.cell + g.cells;
    termPending_ = termCell_ % w == 0;
  }
}

// Moves the terminal's cursor to `cell`. A cursor waiting in the deferred
// wrap stands at the last column of the row before; it stays there when
// that is `cell` already, unless `leaveWrap` asks to stand in the cell
// itself (whose row is then on the screen).
void LineEditor::moveCursor(std::size_t cell, bool leaveWrap, std::string& out) {
  if (cell == termCell_ && !(leaveWrap && termPending_)) return;
  if (!options_.cursorAddressing) {
    if (cell < termCell_) {
      out.append(termCell_ - cell, '\b');
    } else {
      for (std::size_t k = labelGlyphs_; k < glyphs_.size(); ++k) {
        if (glyphs_[k].cell >= termCell_ && glyphs_[k].cell < cell) out += glyphs_[k].shown;
      }
    }
    termCell_ = cell;
    return;
  }
  if (termPending_) {  // out of the wrap, to the row's start
    out += '\r';
    termCell_ = rowStart(cursorRow());
    termPending_ = false;
  }
  reveal(rowOf(cell), out);
  step(cell, out);
}

// Writes the glyphs from index `from` to the end, starting where the glyph
// before ends. The glyphs before `from` are on the screen as glyphs_ has
// them.
void LineEditor::write(std::size_t from, std::string& out) {
  std::size_t w = wrapWidth();
  std::size_t start = from == 0 ? 0 : glyphs_[from - 1].cell + glyphs_[from - 1].cells;
  moveCursor(start, false, out);
  for (std::size_t k = from; k < glyphs_.size(); ++k) {
    const Glyph& g = glyphs_[k];
    out.append(g.pad, ' ');
    out += g.shown;
    termCell_ = g.cell + g.cells;
    termPending_ = options_.cursorAddressing && termCell_ % w == 0;
    if (options_.cursorAddressing) lastRow_ = std::max(lastRow_, cursorRow());
  }
}

// Puts the terminal's cursor at the editor's. Behind a reply that fills
// its row exactly, the cursor goes to the start of the next row; with
// `holdWrap` (the reply ends, and only a line end follows) it waits in the
// deferred wrap instead, where it gets by writing the last glyph again.
void LineEditor::placeCursor(bool holdWrap, std::string& out) {
  std::size_t target = cellOfByte(cursor_);
  std::size_t w = wrapWidth();
  bool atWrap =
      options_.cursorAddressing && cursor_ == text_.size() && target > 0 && target % w == 0;
  if (!(atWrap && holdWrap)) return moveCursor(target, true, out);
  if (termCell_ == target && termPending_) return;
  const Glyph& last = glyphs_.back();
  moveCursor(last.cell, true, out);
  out += last.shown;
  termCell_ = target;
  termPending_ = true;
}

// Makes `text` the reply with the cursor at the glyph boundary at or behind
// `cursor`, and rewrites the screen from the first glyph that changed.
void LineEditor::setText(std::string text, std::size_t cursor, std::string& out) {
  std::vector<Glyph> old = std::move(glyphs_);
  std::size_t oldEnd = old.empty() ? 0 : old.back().cell + old.back().cells;
  text_ = std::move(text);
  glyphs_ = layout();
  std::size_t k = labelGlyphs_;
  cursor_ = text_.size();
  for (std::size_t i = labelGlyphs_; i < glyphs_.size(); ++i) {
    if (glyphs_[i].begin >= cursor) {
      cursor_ = glyphs_[i].begin;
      break;
    }
  }
  while (k < glyphs_.size() && k < old.size() && glyphs_[k].shown == old[k].shown &&
         glyphs_[k].cell == old[k].cell && glyphs_[k].pad == old[k].pad) {
    ++k;
  }
  std::size_t newEnd = endCell();
  if (k < glyphs_.size()) write(k, out);
  if (oldEnd > newEnd) {
    if (options_.cursorAddressing) {
      moveCursor(newEnd, true, out);
      out += "\x1b[J";
    } else {
      moveCursor(newEnd, false, out);
      out.append(oldEnd - newEnd, ' ');
      termCell_ = oldEnd;
    }
  }
  placeCursor(false, out);
}

void LineEditor::refuse(std::string& out) {
  refused_ = true;
  if (!rang_) out += '\a';
  rang_ = true;
}

void LineEditor::replace(std::size_t from, std::size_t to, std::string_view bytes,
                         std::string& out) {
  if (text_.size() - (to - from) + bytes.size() > options_.maxLength) return refuse(out);
  std::string text = text_;
  text.replace(from, to - from, bytes);
  setText(std::move(text), from + bytes.size(), out);
}

void LineEditor::moveTo(std::size_t byteIndex, std::string& out) {
  cursor_ = byteIndex;
  placeCursor(false, out);
}

// Inserts the bytes of an unfinished UTF-8 character one by one.
void LineEditor::flushPending(std::string& out) {
  std::string bytes;
  bytes.swap(pending_);
  for (char c : bytes) replace(cursor_, cursor_, std::string_view(&c, 1), out);
}

std::string LineEditor::start() {
  std::string out;
  if (termPending_) placeCursor(false, out);
  return out;
}

std::string LineEditor::redraw() {
  std::string out = "\r\n";
  if (options_.cursorAddressing) out += "\x1b[J";
  glyphs_ = layout();
  termCell_ = 0;
  termPending_ = false;
  lastRow_ = 0;
  write(0, out);
  placeCursor(false, out);
  return out;
}

std::string LineEditor::erase() {
  std::string out;
  std::string text = text_;
  setText({}, 0, out);
  placeCursor(true, out);  // behind a label that fills its row, as it started
  text_ = std::move(text);
  cursor_ = text_.size();
  return out;
}

std::string LineEditor::resize(int width, int height) {
  options_.width = width > 0 ? width : 80;
  options_.height = height > 0 ? height : 0;
  return redraw();
}

void LineEditor::insertByte(std::uint8_t b, std::string& out) {
  if (options_.utf8 && utf8Length(b) > 1) {
    pending_ += static_cast<char>(b);
  } else {
    char c = static_cast<char>(b);
    replace(cursor_, cursor_, std::string_view(&c, 1), out);
  }
}

// A paste is text: its line ends and other control characters but Tab
// are left out; once a byte does not fit, the rest of the paste is refused.
void LineEditor::pasteByte(std::uint8_t b, std::string& out) {
  if (b < 0x20 && b != '\t') return;
  if (b == 0x7F) return;
  if (pasteFull_) {
    refused_ = true;
    return;
  }
  insertByte(b, out);
  if (refused_) pasteFull_ = true;
}

std::string LineEditor::apply(const TerminalKey& key, long nowMs) {
  std::string out;
  refused_ = false;
  if (state_ != State::kEditing) return out;
  if (nowMs - lastKeyAt_ >= kBellQuietMs) rang_ = false;
  lastKeyAt_ = nowMs;
  bool marker = key.code == Code::kPasteStart || key.code == Code::kPasteEnd;

  if (key.code == Code::kByte && !pending_.empty()) {
    std::string longer = pending_ + static_cast<char>(key.byte);
    if (utf8Prefix(longer)) {
      pending_ = longer;
      char32_t code = 0;
      if (wellFormedUtf8(pending_, code) == pending_.size()) {
        std::string glyph;
        glyph.swap(pending_);
        replace(cursor_, cursor_, glyph, out);
        if (key.pasted && refused_) pasteFull_ = true;
      }
      return endKey(marker, out);
    }
  }
  flushPending(out);
  if (key.pasted && refused_) pasteFull_ = true;

  switch (key.code) {
    case Code::kByte: {
      std::uint8_t b = key.byte;
      if (key.pasted) {
        pasteByte(b, out);
      } else if (b == '\r' || b == '\n' || b == ctrl('C')) {
        cursor_ = text_.size();
        placeCursor(true, out);
        state_ = b == ctrl('C') ? State::kBreak : State::kDone;
      } else if (b == 0x7F || b == ctrl('H')) {
        if (cursor_ > 0) replace(previousGlyph(cursor_), cursor_, {}, out);
      } else if (b == ctrl('D')) {
        if (cursor_ < text_.size()) replace(cursor_, nextGlyph(cursor_), {}, out);
      } else if (b == ctrl('U')) {
        setText({}, 0, out);
      } else if (b == ctrl('K')) {
        if (cursor_ < text_.size()) replace(cursor_, text_.size(), {}, out);
      } else if (b == ctrl('W')) {
        if (cursor_ > 0) replace(wordStart(cursor_, blankOrSlash), cursor_, {}, out);
      } else if (b == ctrl('A')) {
        moveTo(0, out);
      } else if (b == ctrl('E')) {
        moveTo(text_.size(), out);
      } else if (b == ctrl('B')) {
        if (cursor_ > 0) moveTo(previousGlyph(cursor_), out);
      } else if (b == ctrl('F')) {
        if (cursor_ < text_.size()) moveTo(nextGlyph(cursor_), out);
      } else if (b == '\t' || b >= 0x20) {
        insertByte(b, out);
      }
      // Other control keys do nothing in a reply.
      break;
    }
    case Code::kEsc:
      setText({}, 0, out);
      break;
    case Code::kLeft:
      if (cursor_ > 0) moveTo(previousGlyph(cursor_), out);
      break;
    case Code::kRight:
      if (cursor_ < text_.size()) moveTo(nextGlyph(cursor_), out);
      break;
    case Code::kWordLeft:
      moveTo(wordStart(cursor_, notWordByte), out);
      break;
    case Code::kWordRight:
      moveTo(wordEnd(cursor_), out);
      break;
    case Code::kDeleteWordBack:
      if (cursor_ > 0) replace(wordStart(cursor_, notWordByte), cursor_, {}, out);
      break;
    case Code::kHome:
      moveTo(0, out);
      break;
    case Code::kEnd:
      moveTo(text_.size(), out);
      break;
    case Code::kDelete:
      if (cursor_ < text_.size()) replace(cursor_, nextGlyph(cursor_), {}, out);
      break;
    case Code::kPasteStart:
    case Code::kPasteEnd:
      pasteFull_ = false;
      break;
    default:
      break;  // other keys are never text
  }
  return endKey(marker, out);
}

std::string LineEditor::endKey(bool marker, std::string& out) {
  // The cursor never stays in the deferred wrap while the reply is edited.
  if (state_ == State::kEditing && termPending_) placeCursor(false, out);
  if (!refused_ && !marker) rang_ = false;  // a key taken
  return std::move(out);
}

}  // namespace dirvex
