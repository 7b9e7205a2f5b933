#include "terminal/line_editor.h"

#include <algorithm>
#include <limits>

#include "terminal/utf8.h"

namespace dirvex {

namespace {

using Code = TerminalKey::Code;
using Command = LineEditor::Command;

constexpr std::uint8_t ctrl(char c) { return static_cast<std::uint8_t>(c & 0x1F); }

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

struct Binding {
  Code code;
  std::uint8_t byte;  // for kByte
  Command command;
};

// Every key the editor knows and what it does. A byte not listed is typed
// when it is Tab or no control character, and does nothing otherwise.
constexpr Binding kBindings[] = {
    {Code::kByte, '\r', Command::kEnter},
    {Code::kByte, '\n', Command::kEnter},
    {Code::kByte, ctrl('C'), Command::kBreak},
    {Code::kLeft, 0, Command::kLeft},
    {Code::kByte, ctrl('B'), Command::kLeft},
    {Code::kRight, 0, Command::kRight},
    {Code::kByte, ctrl('F'), Command::kRight},
    {Code::kHome, 0, Command::kHome},
    {Code::kByte, ctrl('A'), Command::kHome},
    {Code::kEnd, 0, Command::kEnd},
    {Code::kByte, ctrl('E'), Command::kEnd},
    {Code::kWordLeft, 0, Command::kWordLeft},
    {Code::kWordRight, 0, Command::kWordRight},
    {Code::kByte, 0x7F, Command::kBackspace},
    {Code::kByte, ctrl('H'), Command::kBackspace},
    {Code::kDelete, 0, Command::kDelete},
    {Code::kByte, ctrl('D'), Command::kDelete},
    {Code::kByte, ctrl('K'), Command::kKillToEnd},
    {Code::kByte, ctrl('U'), Command::kKillToStart},
    {Code::kByte, ctrl('W'), Command::kKillToBlank},
    {Code::kDeleteWordBack, 0, Command::kKillWordBack},
    {Code::kDeleteWord, 0, Command::kKillWord},
    {Code::kByte, ctrl('Y'), Command::kYank},
    {Code::kByte, ctrl('T'), Command::kTranspose},
    {Code::kByte, ctrl('L'), Command::kClearScreen},
    {Code::kByte, ctrl('_'), Command::kUndo},
    {Code::kEsc, 0, Command::kClear},
    {Code::kPasteStart, 0, Command::kPasteMarker},
    {Code::kPasteEnd, 0, Command::kPasteMarker},
};

bool isKill(Command c) {
  return c == Command::kKillToEnd || c == Command::kKillToStart || c == Command::kKillToBlank ||
         c == Command::kKillWordBack || c == Command::kKillWord;
}

}  // namespace

LineEditor::Command LineEditor::commandOf(const TerminalKey& key) {
  for (const Binding& b : kBindings) {
    if (b.code == key.code && (key.code != Code::kByte || b.byte == key.byte)) return b.command;
  }
  if (key.code == Code::kByte && (key.byte == '\t' || key.byte >= 0x20)) return Command::kInsert;
  // The application keypad gives its characters, and its Enter ends the reply.
  if (key.code == Code::kKeypad) return key.byte == '\r' ? Command::kEnter : Command::kInsert;
  return Command::kNone;
}

void LineEditor::Bell::keyAt(long nowMs) {
  if (nowMs - lastKeyAt_ >= kBellQuietMs) rang_ = false;
  lastKeyAt_ = nowMs;
}

bool LineEditor::Bell::ring() {
  bool ring = !rang_;
  rang_ = true;
  return ring;
}

LineEditor::LineEditor(const Options& options)
    : options_(options),
      screen_(options.width, options.cursorAddressing ? options.height : 0,
              options.cursorAddressing) {
  options_.width = static_cast<int>(screen_.width());
  options_.height = static_cast<int>(screen_.height());
  std::vector<Glyph> label = layout();  // the reply is still empty
  labelGlyphs_ = label.size();
  glyphs_ = std::move(label);
  screen_.wroteTo(endCell());
}

std::string LineEditor::start() {
  std::string out;
  leaveWrapDown(out);
  return out;
}

void LineEditor::leaveWrapDown(std::string& out) {
  if (!screen_.wrapPending()) return;
  std::size_t row = screen_.cursorRow() + 1;
  screen_.leaveWrap(out);
  out += '\n';
  screen_.place(rowStart(row), std::max(screen_.lastRow(), row));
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
    g.unsure = character && options_.utf8 && code >= 0x80 && widths.unknown(code);
    // Shown in one cell here, it may take two.
    g.extra = g.unsure ? 1 : 0;
    if (cells == 0 && joinable) {
      out.back().length += length;
      out.back().shown.append(bytes.substr(i, length));
      // A joiner: the glyph may become one with the next.
      out.back().unsure = out.back().unsure || g.unsure || code == 0x200D;
      i += length;
      continue;
    }
    if (isLabel || (character && cells > 0)) {
      g.shown = bytes.substr(i, length);
    } else if (b == '\t') {
      // What the reply holds, seen: ^I, in reverse video where there is any.
      g.shown = screen_.addressing() ? "\x1b[7m^I\x1b[27m" : "^I";
      cells = 2;
    } else {
      g.shown = b < 0x20 || b == 0x7F ? " " : "?";
    }
    g.cells = cells > 0 ? static_cast<std::size_t>(cells) : 1;
    joinable = character && cells > 0;
    out.push_back(std::move(g));
    i += length;
  }
}

// A reply that holds a glyph of unsure cells gets rows of the editor's own:
// a line end the editor writes starts the next row before a glyph that,
// with the most cells a terminal may give the row's glyphs, could reach
// the last column. That is two for a character the table cannot tell, and
// for emoji joined by U+200D the cells they take apart, as counted here; a
// terminal that joins them gives fewer. No terminal then wraps such a row
// itself, so its rows are the editor's whatever the cells.
std::vector<LineEditor::Glyph> LineEditor::layout() const {
  std::vector<Glyph> glyphs;
  segment(options_.label, true, glyphs);
  const std::size_t labelCount = glyphs.size();
  segment(text_, false, glyphs);
  const bool ownRows =
      screen_.addressing() && std::any_of(glyphs.begin() + static_cast<long>(labelCount),
                                          glyphs.end(), [](const Glyph& g) { return g.unsure; });
  std::size_t w = screen_.width();
  std::size_t pos = 0;
  std::size_t extra = 0;  // cells a terminal may give the row's glyphs beyond their count
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    Glyph& g = glyphs[k];
    g.cells = std::min(g.cells, w);
    std::size_t column = pos % w;
    if (column == 0) extra = 0;
    std::size_t more = ownRows ? g.extra : 0;
    if (ownRows && k >= labelCount && column > 0 && column + extra + g.cells + more >= w) {
      g.breaks = true;
      g.pad = w - column;
      pos += g.pad;
      extra = 0;
    } else if (column + g.cells > w) {
      g.pad = w - column;
      pos += g.pad;
      extra = 0;
    }
    g.cell = pos;
    pos += g.cells;
    extra += more;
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

// Rows above the window come back by reverse index at its top row, which
// scrolls the window down and loses its bottom rows; rows below the last
// one it shows come by line feeds at the bottom.
void LineEditor::reveal(std::size_t row, std::string& out) {
  std::size_t top = screen_.topRow();
  if (row < top) {
    screen_.step(rowStart(top), out);
    for (std::size_t r = row; r < top; ++r) out += "\x1bM";
    std::size_t last = row + screen_.height() - 1;
    screen_.place(rowStart(row), last);
    drawRows(row, std::min(top - 1, last), out);
  } else if (row > screen_.lastRow()) {
    std::size_t last = screen_.lastRow();
    screen_.step(rowStart(last), out);
    out.append(row - last, '\n');
    screen_.place(rowStart(row), row);
    drawRows(std::max(last + 1, screen_.topRow()), row, out);
  }
}

void LineEditor::drawRows(std::size_t first, std::size_t last, std::string& out) {
  for (const Glyph& g : glyphs_) {
    std::size_t row = rowOf(g.cell);
    if (row < first || row > last) continue;
    screen_.step(g.cell, out);
    out += g.shown;
    screen_.wroteTo(g.cell + g.cells);
  }
}

void LineEditor::put(const Glyph& g, std::string& out, bool cleared) {
  if (g.breaks && cleared) {
    out += "\r\n";
  } else {
    out.append(g.pad, ' ');
    if (g.breaks) {  // blanks over what the row showed, then on
      screen_.wroteTo(g.cell);
      screen_.leaveWrap(out);
      out += '\n';
    }
  }
  if (g.breaks) screen_.place(g.cell, std::max(screen_.lastRow(), rowOf(g.cell)));
  out += g.shown;
  screen_.wroteTo(g.cell + g.cells);
}

// Moves the terminal's cursor to `cell`. A cursor waiting in the deferred
// wrap stands at the last column of the row before; it stays there when
// that is `cell` already, unless `leaveWrap` asks to stand in the cell
// itself (whose row is then on the screen).
void LineEditor::moveCursor(std::size_t cell, bool leaveWrap, std::string& out) {
  if (cell == screen_.cell() && !(leaveWrap && screen_.wrapPending())) return;
  if (!screen_.addressing()) return moveDumb(cell, out);
  screen_.leaveWrap(out);
  reveal(rowOf(cell), out);
  screen_.step(cell, out);
}

// Forward by writing the glyphs on the way again, back by backspaces in
// the cursor's row; over a row start back, where a dumb terminal's
// backspace does not go, on a fresh line: the label and the reply up to
// `cell`, and what fits the rest of its row, backspaced over. When the
// reply goes on below that row, the label and the whole reply come first,
// on a line of their own, so that all of it is seen.
void LineEditor::moveDumb(std::size_t cell, std::string& out) {
  if (screen_.wrapPending()) {
    std::size_t next = rowStart(screen_.cursorRow() + 1);
    screen_.leaveWrap(out);
    if (cell >= next) {
      out += '\n';
      screen_.place(next, 0);
    }
  }
  std::size_t from = screen_.cell();
  if (cell < from && rowOf(cell) == rowOf(from)) return screen_.backspaceTo(cell, out);
  bool fresh = cell < from;
  if (fresh) {
    if (endCell() > rowStart(rowOf(cell) + 1)) {
      // The copy the cursor goes to ends with its row: the whole reply first.
      out += "\r\n";
      screen_.place(0, 0);
      for (const Glyph& g : glyphs_) put(g, out);
      screen_.leaveWrap(out);
    }
    out += "\r\n";
    screen_.place(0, 0);
    from = 0;
  }
  for (const Glyph& g : glyphs_) {
    if (g.cell < from || g.cell >= cell) continue;
    if (g.cell - g.pad < from) {  // the blanks before it are behind the cursor
      out += g.shown;
      screen_.wroteTo(g.cell + g.cells);
    } else {
      put(g, out);
    }
  }
  if (screen_.cell() < cell) {  // the blanks before a wide glyph pushed to the next row
    out.append(cell - screen_.cell(), ' ');
    screen_.wroteTo(cell);
  }
  if (!fresh) return;
  if (screen_.wrapPending()) {  // `cell` starts the next row
    screen_.leaveWrap(out);
    out += '\n';
    screen_.place(cell, 0);
  }
  std::size_t rowEnd = rowStart(rowOf(cell) + 1);
  for (const Glyph& g : glyphs_) {
    if (g.cell < cell) continue;
    if (g.pad > 0 || g.cell + g.cells >= rowEnd) break;
    put(g, out);
  }
  screen_.backspaceTo(cell, out);
}

// Writes the glyphs from index `from` on, down to those of row `lastRow`,
// starting where the glyph before ends. The glyphs before `from` are on
// the screen as glyphs_ has them; rows below the window's last are drawn
// when they come into it.
void LineEditor::write(std::size_t from, std::size_t lastRow, std::string& out) {
  std::size_t start = from == 0 ? 0 : glyphs_[from - 1].cell + glyphs_[from - 1].cells;
  moveCursor(start, false, out);
  for (std::size_t k = from; k < glyphs_.size(); ++k) {
    const Glyph& g = glyphs_[k];
    if (rowOf(g.cell) > lastRow) {
      // The blanks its row ends in belong to the rows written.
      out.append(g.pad, ' ');
      if (g.pad > 0) screen_.wroteTo(g.cell);
      break;
    }
    put(g, out);
  }
}

// Puts the terminal's cursor at the editor's. Behind a reply that fills
// its row exactly, the cursor goes to the start of the next row; with
// `holdWrap` (the reply ends, and only a line end follows) it waits in the
// deferred wrap instead, where it gets by writing the last glyph again. A
// dumb terminal's cursor already at the next row's start stays there.
void LineEditor::placeCursor(bool holdWrap, std::string& out) {
  std::size_t target = cellOfByte(cursor_);
  bool atWrap = cursor_ == text_.size() && target > 0 && target % screen_.width() == 0;
  if (!(atWrap && holdWrap)) return moveCursor(target, true, out);
  if (screen_.cell() == target && (screen_.wrapPending() || !screen_.addressing())) return;
  const Glyph& last = glyphs_.back();
  moveCursor(last.cell, true, out);
  out += last.shown;
  screen_.wroteTo(target);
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
         glyphs_[k].cell == old[k].cell && glyphs_[k].pad == old[k].pad &&
         glyphs_[k].breaks == old[k].breaks) {
    ++k;
  }
  std::size_t newEnd = endCell();
  // Once the reply reaches the window's last row, rows below it are drawn
  // only when the cursor goes there, so that no stale copy of the rows
  // above scrolls into the scrollback.
  std::size_t lastRow = kNoLimit;
  if (screen_.height() > 0 && screen_.lastRow() + 1 >= screen_.height()) {
    lastRow = std::max(screen_.lastRow(), rowOf(cellOfByte(cursor_)));
  }
  if (k < glyphs_.size()) write(k, lastRow, out);
  if (oldEnd > newEnd) {
    if (!screen_.addressing()) {
      moveCursor(newEnd, false, out);
      out.append(oldEnd - newEnd, ' ');
      screen_.wroteTo(oldEnd);
    } else if (rowOf(newEnd) <= screen_.lastRow()) {
      moveCursor(newEnd, true, out);
      out += "\x1b[J";
    }
  }
  placeCursor(false, out);
}

void LineEditor::refuse(std::string& out) {
  refused_ = true;
  if (bell_.ring()) out += '\a';
}

void LineEditor::replace(std::size_t from, std::size_t to, std::string_view bytes,
                         std::string& out) {
  if (text_.size() - (to - from) + bytes.size() > options_.maxLength) return refuse(out);
  std::string text = text_;
  text.replace(from, to - from, bytes);
  setText(std::move(text), from + bytes.size(), out);
}

void LineEditor::kill(std::size_t from, std::size_t to, bool before, std::string& out) {
  if (from >= to) return;
  std::string cut = text_.substr(from, to - from);
  if (!isKill(last_)) killed_.clear();
  killed_ = before ? cut + killed_ : killed_ + cut;
  replace(from, to, {}, out);
}

void LineEditor::transpose(std::string& out) {
  std::size_t k = glyphAt(cursor_);
  if (k == glyphs_.size()) --k;  // at the end: the last two
  if (k <= labelGlyphs_ || k >= glyphs_.size()) return refuse(out);
  const Glyph& a = glyphs_[k - 1];
  const Glyph& b = glyphs_[k];
  std::string text = text_.substr(0, a.begin) + text_.substr(b.begin, b.length) +
                     text_.substr(a.begin, a.length) + text_.substr(b.begin + b.length);
  setText(std::move(text), b.begin + b.length, out);
}

void LineEditor::undo(std::string& out) {
  if (undo_.empty()) return refuse(out);
  Snapshot before = std::move(undo_.back());
  undo_.pop_back();
  setText(std::move(before.text), before.cursor, out);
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

void LineEditor::drawAll(std::string& out) {
  glyphs_ = layout();
  screen_.place(0, 0);
  if (unsure()) return drawFromFirstRow(0, out);
  write(0, kNoLimit, out);
  placeCursor(false, out);
}

bool LineEditor::unsure() const { return holdsUnsure() && fitsWindow(screen_); }

bool LineEditor::holdsUnsure() const {
  return std::any_of(glyphs_.begin(), glyphs_.end(), [](const Glyph& g) { return g.unsure; });
}

bool LineEditor::fitsWindow(const ScreenTracker& screen) const {
  if (!screen.addressing()) return false;
  std::size_t rows = rowOf(endCell() > 0 ? endCell() - 1 : 0) + 1;
  return screen.height() == 0 || (rows <= screen.height() && screen.topRow() == 0);
}

void LineEditor::backToFirstRow(std::size_t cursorRow, std::string& out) {
  out += '\r';
  if (cursorRow > 0) out += "\x1b[" + std::to_string(cursorRow) + "A";
  screen_.place(0, screen_.lastRow());
}

void LineEditor::drawFromFirstRow(std::size_t cursorRow, std::string& out) {
  backToFirstRow(cursorRow, out);
  out += "\x1b[J";
  for (const Glyph& g : glyphs_) put(g, out, true);
  std::size_t k = glyphAt(cursor_);
  if (k == glyphs_.size() && state_ != State::kEditing) return placeCursor(true, out);
  if (k < glyphs_.size()) {
    backToFirstRow(screen_.cursorRow(), out);
    for (std::size_t i = 0; i < k; ++i) put(glyphs_[i], out, true);
  }
  // Down by a line feed, which goes whether or not the terminal has the
  // row below yet.
  leaveWrapDown(out);
  placeCursor(false, out);
}

std::string LineEditor::redraw() {
  std::string out = "\r\n";
  if (screen_.addressing()) out += "\x1b[J";
  drawAll(out);
  return out;
}

std::string LineEditor::erase() {
  std::string out;
  std::string text = text_;
  if (unsure()) {
    // No move counts over such a glyph: the label alone again from its row.
    std::size_t row = screen_.cursorRow();
    text_.clear();
    cursor_ = 0;
    glyphs_ = layout();
    drawFromFirstRow(row, out);
  } else {
    setText({}, 0, out);
    placeCursor(true, out);  // behind a label that fills its row, as it started
  }
  text_ = std::move(text);
  cursor_ = text_.size();
  return out;
}

std::string LineEditor::resize(int width, int height) {
  options_.width = width > 0 ? width : 80;
  options_.height = height > 0 ? height : 0;
  screen_ = ScreenTracker(options_.width, options_.cursorAddressing ? options_.height : 0,
                          options_.cursorAddressing);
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
  if (paste_.full) {
    refused_ = true;
    return;
  }
  insertByte(b, out);
}

void LineEditor::run(Command command, const TerminalKey& key, std::string& out) {
  switch (command) {
    case Command::kNone:
      return;  // other keys are never text
    case Command::kInsert:
      return key.pasted ? pasteByte(key.byte, out) : insertByte(key.byte, out);
    case Command::kEnter:
    case Command::kBreak:
      cursor_ = text_.size();
      placeCursor(true, out);
      state_ = command == Command::kBreak ? State::kBreak : State::kDone;
      return;
    case Command::kLeft:
      if (cursor_ > 0) moveTo(previousGlyph(cursor_), out);
      return;
    case Command::kRight:
      if (cursor_ < text_.size()) moveTo(nextGlyph(cursor_), out);
      return;
    case Command::kHome:
      return moveTo(0, out);
    case Command::kEnd:
      return moveTo(text_.size(), out);
    case Command::kWordLeft:
      return moveTo(wordStart(cursor_, notWordByte), out);
    case Command::kWordRight:
      return moveTo(wordEnd(cursor_), out);
    case Command::kBackspace:
      if (cursor_ > 0) replace(previousGlyph(cursor_), cursor_, {}, out);
      return;
    case Command::kDelete:
      if (cursor_ < text_.size()) replace(cursor_, nextGlyph(cursor_), {}, out);
      return;
    case Command::kKillToEnd:
      return kill(cursor_, text_.size(), false, out);
    case Command::kKillToStart:
      return kill(0, cursor_, true, out);
    case Command::kKillToBlank:
      return kill(wordStart(cursor_, blankOrSlash), cursor_, true, out);
    case Command::kKillWordBack:
      return kill(wordStart(cursor_, notWordByte), cursor_, true, out);
    case Command::kKillWord:
      return kill(cursor_, wordEnd(cursor_), false, out);
    case Command::kYank:
      if (!killed_.empty()) replace(cursor_, cursor_, killed_, out);
      return;
    case Command::kTranspose:
      return transpose(out);
    case Command::kClearScreen:
      out += screen_.addressing() ? "\x1b[H\x1b[2J" : "\r\n";
      return drawAll(out);
    case Command::kUndo:
      return undo(out);
    case Command::kClear:
      return setText({}, 0, out);
    case Command::kPasteMarker:
      paste_.full = false;
      return;
  }
}

std::string LineEditor::apply(const TerminalKey& key, long nowMs) {
  std::string out;
  refused_ = false;
  if (state_ != State::kEditing) return out;
  bell_.keyAt(nowMs);
  Command command = key.pasted ? Command::kInsert : commandOf(key);
  Snapshot before{text_, cursor_};
  const Snapshot original = before;
  const bool heldUnsure = holdsUnsure();
  const ScreenTracker screenBefore = screen_;

  bool continued = false;  // the key continues a UTF-8 character
  if (key.code == Code::kByte && !pending_.empty()) {
    std::string longer = pending_ + static_cast<char>(key.byte);
    if (utf8Prefix(longer)) {
      continued = true;
      pending_ = longer;
      char32_t code = 0;
      if (wellFormedUtf8(pending_, code) == pending_.size()) {
        std::string glyph;
        glyph.swap(pending_);
        if (!(key.pasted && paste_.full)) replace(cursor_, cursor_, glyph, out);
      }
    }
  }
  if (!continued) {
    if (!pending_.empty()) {
      // The bytes of a character cut short go in as an edit of their own.
      flushPending(out);
      noteEdit(before, Command::kInsert, key.pasted);
      before = Snapshot{text_, cursor_};
    }
    run(command, key, out);
  }
  if (key.pasted && refused_) paste_.full = true;
  if ((heldUnsure || holdsUnsure()) && fitsWindow(screenBefore) &&
      command != Command::kClearScreen && (text_ != original.text || cursor_ != original.cursor)) {
    // Moves counted over such a glyph may land anywhere, in the label too.
    bool bell = out.find('\a') != std::string::npos;
    out.clear();
    if (bell) out += '\a';
    screen_ = screenBefore;  // as the screen stands: nothing of `out` was written
    drawFromFirstRow(screen_.cursorRow(), out);
  }

  // The first bytes of a character are no edit yet: the edit is made, and
  // counted, by the byte that completes it.
  if (pending_.empty()) noteEdit(before, command, key.pasted);
  return endKey(command == Command::kPasteMarker, out);
}

void LineEditor::noteEdit(Snapshot before, Command command, bool pasted) {
  if (text_ != before.text && command != Command::kUndo) {
    // Typing in a row, or one paste, is one edit to undo.
    bool oneEdit = command == Command::kInsert && last_ == Command::kInsert &&
                   lastPasted_ == pasted && !undo_.empty();
    if (!oneEdit) {
      if (undo_.size() == kUndoSteps) undo_.erase(undo_.begin());
      undo_.push_back(std::move(before));
    }
  }
  last_ = command;
  lastPasted_ = pasted;
}

std::string LineEditor::endKey(bool marker, std::string& out) {
  // The cursor never stays in the deferred wrap while the reply is edited.
  if (state_ == State::kEditing && screen_.wrapPending()) placeCursor(false, out);
  if (!refused_ && !marker) bell_.quiet();  // a key taken
  return std::move(out);
}

}  // namespace dirvex
