#include "terminal/reply_renderer.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace dirvex {

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// The cursor behind the label, as the label was written.
ScreenTracker behindLabel(const ReplyLayout& label, int width, int height, bool addressing) {
  ScreenTracker screen(width, addressing ? height : 0, addressing);
  screen.wroteTo(label.endCell());
  return screen;
}

}  // namespace

// A label taller than the window has left its first rows in the
// scrollback already.
ReplyRenderer::ReplyRenderer(int width, int height, bool addressing, ReplyLayout label)
    : screen_(behindLabel(label, width, height, addressing)),
      shown_(std::move(label)),
      base_(screen_.topRow()) {}

void ReplyRenderer::start(std::string& out) { leaveWrapDown(out); }

// Rewrites the screen from the first glyph that changed.
void ReplyRenderer::update(ReplyLayout layout, std::size_t cursor, std::string& out) {
  ReplyLayout old = std::move(shown_);
  std::size_t oldEnd = old.endCell();
  shown_ = std::move(layout);
  const std::vector<Glyph>& glyphs = shown_.glyphs();
  const std::vector<Glyph>& before = old.glyphs();
  std::size_t k = shown_.labelGlyphs();
  while (k < glyphs.size() && k < before.size() && glyphs[k].shown == before[k].shown &&
         glyphs[k].cell == before[k].cell && glyphs[k].pad == before[k].pad &&
         glyphs[k].breaks == before[k].breaks) {
    ++k;
  }
  std::size_t newEnd = shown_.endCell();
  // Rows below the lowest the window may come to show are drawn when the
  // cursor goes there.
  if (k < glyphs.size()) write(k, out);
  if (oldEnd > newEnd) {
    if (!screen_.addressing()) {
      moveCursor(newEnd, false, out);
      out.append(oldEnd - newEnd, ' ');
      screen_.wroteTo(oldEnd);
    } else if (rowOf(newEnd) <= screen_.lastRow()) {
      moveCursor(newEnd, true, out);
      eraseBelow(out);
    }
  }
  place(cursor, false, out);
}

void ReplyRenderer::drawAll(ReplyLayout layout, std::size_t cursor, bool ended, std::string& out) {
  shown_ = std::move(layout);
  screen_.place(0, 0);
  base_ = 0;
  if (drawnFromFirstRow()) return drawFromFirstRow(0, cursor, ended, out);
  write(0, out);
  if (ended) return finish(cursor, out);
  place(cursor, false, out);
}

void ReplyRenderer::finish(std::size_t cursor, std::string& out) {
  ended_ = true;
  // The rows between the scrollback and the window come first.
  if (screen_.height() > 0 && screen_.topRow() != base_) repaint(base_, out);
  place(cursor, true, out);
}

void ReplyRenderer::redrawFromFirstRow(const ScreenTracker& screen, std::size_t cursor, bool ended,
                                       std::string& out) {
  screen_ = screen;
  drawFromFirstRow(screen_.cursorRow(), cursor, ended, out);
}

void ReplyRenderer::erase(ReplyLayout label, std::string& out) {
  if (drawnFromFirstRow()) {
    // No move counts over such a glyph: the label alone again from its row.
    std::size_t row = screen_.cursorRow();
    shown_ = std::move(label);
    drawFromFirstRow(row, 0, true, out);
  } else {
    update(std::move(label), 0, out);
    place(0, true, out);  // behind a label that fills its row, as it started
  }
}

void ReplyRenderer::resize(int width, int height) {
  screen_ = ScreenTracker(width, screen_.addressing() ? height : 0, screen_.addressing());
}

std::size_t ReplyRenderer::replyRow() const {
  const std::size_t labels = shown_.labelGlyphs();
  if (labels == 0) return 0;
  const Glyph& last = shown_.glyphs()[labels - 1];
  return rowOf(last.cell + last.cells);
}

// A row that scrolls off the window's top goes into the scrollback, where
// the reply, still changing, would leave a stale copy: until it ends, only
// the label's own rows go there, each behind the one before.
std::size_t ReplyRenderer::scrollLimit() const {
  const std::size_t height = screen_.height();
  if (height == 0 || ended_) return kNoLimit;
  if (screen_.topRow() != base_) return screen_.lastRow();
  return std::max(screen_.lastRow(), replyRow() + height - 1);
}

// Rows below the last one the window shows come by line feeds at the
// bottom, as far as rows may scroll off its top; the window shows any
// other rows by being drawn anew in place.
void ReplyRenderer::reveal(std::size_t row, std::string& out) {
  if (row < screen_.topRow()) return repaint(row, out);
  if (row <= screen_.lastRow()) return;
  std::size_t to = std::min(row, scrollLimit());
  if (to > screen_.lastRow()) {
    // Each row drawn as it comes in, for the scrollback to keep.
    for (std::size_t r = screen_.lastRow() + 1; r <= to; ++r) {
      const std::size_t top = screen_.topRow();
      screen_.step(rowStart(r - 1), out);
      out += '\n';
      screen_.place(rowStart(r), r);
      drawRows(r, r, out);
      noteScrolled(top);
    }
  }
  if (row > screen_.lastRow()) repaint(row - (screen_.height() - 1), out);
}

// The window is full (lastRow() is its bottom row): its first row is
// found by moves within it, on which terminals agree. Each row is erased
// on its own (erase to the row's end): tmux takes a screen erased below
// from its first cell into the scrollback.
void ReplyRenderer::repaint(std::size_t top, std::string& out) {
  screen_.step(rowStart(screen_.topRow()), out);
  std::size_t last = top + screen_.height() - 1;
  screen_.place(rowStart(top), last);
  for (std::size_t r = top; r <= last; ++r) {
    screen_.step(rowStart(r), out);
    out += "\x1b[K";
    drawRows(r, r, out);
  }
}

// tmux takes a window erased below from its first cell into the
// scrollback: from a row's start, which may be that cell, each row is
// erased to its end instead.
void ReplyRenderer::eraseBelow(std::string& out) {
  const std::size_t from = screen_.cell();
  if (from % screen_.width() != 0) {
    out += "\x1b[J";
    return;
  }
  for (std::size_t r = rowOf(from); r <= screen_.lastRow(); ++r) {
    screen_.step(rowStart(r), out);
    out += "\x1b[K";
  }
  screen_.step(from, out);
}

void ReplyRenderer::noteScrolled(std::size_t topBefore) {
  if (screen_.height() > 0 && topBefore == base_) base_ = std::max(base_, screen_.topRow());
}

void ReplyRenderer::drawRows(std::size_t first, std::size_t last, std::string& out) {
  for (const Glyph& g : shown_.glyphs()) {
    std::size_t row = rowOf(g.cell);
    if (row < first || row > last) continue;
    screen_.step(g.cell, out);
    out += g.shown;
    screen_.wroteTo(g.cell + g.cells);
  }
}

void ReplyRenderer::put(const Glyph& g, std::string& out, bool cleared) {
  const std::size_t top = screen_.topRow();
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
  noteScrolled(top);
}

// Moves the terminal's cursor to `cell`. A cursor waiting in the deferred
// wrap stands at the last column of the row before; it stays there when
// that is `cell` already, unless `leaveWrap` asks to stand in the cell
// itself (whose row is then on the screen).
void ReplyRenderer::moveCursor(std::size_t cell, bool leaveWrap, std::string& out) {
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
void ReplyRenderer::moveDumb(std::size_t cell, std::string& out) {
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
    if (shown_.endCell() > rowStart(rowOf(cell) + 1)) {
      // The copy the cursor goes to ends with its row: the whole reply first.
      out += "\r\n";
      screen_.place(0, 0);
      for (const Glyph& g : shown_.glyphs()) put(g, out);
      screen_.leaveWrap(out);
    }
    out += "\r\n";
    screen_.place(0, 0);
    from = 0;
  }
  for (const Glyph& g : shown_.glyphs()) {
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
  for (const Glyph& g : shown_.glyphs()) {
    if (g.cell < cell) continue;
    if (g.pad > 0 || g.cell + g.cells >= rowEnd) break;
    put(g, out);
  }
  screen_.backspaceTo(cell, out);
}

// Writes the glyphs from index `from` on, down to those of row `lastRow`,
// starting where the glyph before ends. The glyphs before `from` are on
// the screen as shown_ has them; rows below the window's last are drawn
// when they come into it.
void ReplyRenderer::write(std::size_t from, std::string& out) {
  std::size_t start =
      from == 0 ? 0 : shown_.glyphs()[from - 1].cell + shown_.glyphs()[from - 1].cells;
  moveCursor(start, false, out);
  for (std::size_t k = from; k < shown_.glyphs().size(); ++k) {
    const Glyph& g = shown_.glyphs()[k];
    if (rowOf(g.cell) > scrollLimit()) {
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
void ReplyRenderer::place(std::size_t cursor, bool holdWrap, std::string& out) {
  std::size_t target = shown_.cellOfByte(cursor);
  bool atWrap = cursor == shown_.textSize() && target > 0 && target % screen_.width() == 0;
  if (!(atWrap && holdWrap)) return moveCursor(target, true, out);
  if (screen_.cell() == target && (screen_.wrapPending() || !screen_.addressing())) return;
  const Glyph& last = shown_.glyphs().back();
  moveCursor(last.cell, true, out);
  out += last.shown;
  screen_.wroteTo(target);
}

void ReplyRenderer::leaveWrapDown(std::string& out) {
  if (!screen_.wrapPending()) return;
  const std::size_t top = screen_.topRow();
  std::size_t row = screen_.cursorRow() + 1;
  screen_.leaveWrap(out);
  out += '\n';
  screen_.place(rowStart(row), std::max(screen_.lastRow(), row));
  noteScrolled(top);
}

void ReplyRenderer::backToFirstRow(std::size_t cursorRow, std::string& out) {
  out += '\r';
  if (cursorRow > 0) out += "\x1b[" + std::to_string(cursorRow) + "A";
  screen_.place(0, screen_.lastRow());
}

void ReplyRenderer::drawFromFirstRow(std::size_t cursorRow, std::size_t cursor, bool ended,
                                     std::string& out) {
  const std::vector<Glyph>& glyphs = shown_.glyphs();
  const std::size_t k = shown_.glyphAt(cursor);
  // Rows written before: the terminal scrolls for none of them, so a
  // cursor saved on the way is where it was saved when restored.
  const std::size_t rowsBefore = screen_.lastRow();
  backToFirstRow(cursorRow, out);
  eraseBelow(out);
  bool saved = false;
  std::size_t savedCell = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (i == k && !screen_.wrapPending() && rowOf(shown_.endCell()) <= rowsBefore) {
      // Behind the glyph before the cursor, as the terminal has placed it.
      out +=
          "\x1b"
          "7";
      saved = true;
      savedCell = screen_.cell();
    }
    put(glyphs[i], out, true);
  }
  if (k == glyphs.size() && ended) return place(cursor, true, out);
  if (saved) {
    out +=
        "\x1b"
        "8";
    screen_.place(savedCell, screen_.lastRow());
  } else if (k < glyphs.size()) {
    backToFirstRow(screen_.cursorRow(), out);
    for (std::size_t i = 0; i < k; ++i) put(glyphs[i], out, true);
  }
  // Down by a line feed, which goes whether or not the terminal has the
  // row below yet.
  leaveWrapDown(out);
  place(cursor, false, out);
}

bool ReplyRenderer::fitsWindow(const ScreenTracker& screen) const {
  if (!screen.addressing()) return false;
  std::size_t rows = rowOf(shown_.endCell() > 0 ? shown_.endCell() - 1 : 0) + 1;
  return screen.height() == 0 || (rows <= screen.height() && screen.topRow() == 0);
}

}  // namespace dirvex
