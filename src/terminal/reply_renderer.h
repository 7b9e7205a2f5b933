// Draws the label and the reply on the terminal and keeps the screen in
// step with them: told the reply's new layout and cursor, it writes what
// changed. Pure: it only appends bytes, and knows where the terminal's
// cursor stands (ScreenTracker).
//
// The cursor is moved with relative escape sequences only, and no move
// counts from the deferred wrap (the cursor behind a glyph written to a
// row's last column): such a write is followed by a carriage return, and a
// line feed when the cursor belongs on the next row. Only at the end of a
// reply, when only a line end follows, does the cursor wait in the wrap
// behind a reply that fills its row, so that the line end gives no empty
// line.
//
// A reply holding a glyph whose cells terminals differ about is drawn from
// its first row on every edit, and the cursor put behind what comes before
// it by writing that again: no move counts over such a glyph.
//
// A reply taller than the window: a row that scrolls off the window's top
// goes into the terminal's scrollback, which nothing takes back; a row of
// the reply there, edited again, would stay there as a stale copy. So
// while the reply is edited only rows of the label alone may scroll off,
// and once the window holds nothing but the label's last rows and the
// reply, it is drawn anew in place (row by row, each erased to its end, by
// moves within the window) to show other rows of the reply: rows above the
// window come back so, and rows below it come so too instead of by line
// feeds at the bottom. When the reply ends (finish()), the window is drawn
// from the first row that is not in the scrollback, and the cursor goes
// down to the reply's end by line feeds, so that the scrollback and the
// window hold the label and the reply once, as they stand.
//
// Why: doc/design.md, "Drawing a reply on every terminal".
//
// Without cursor addressing (a dumb terminal) it moves forward by
// reprinting and back by backspaces within a row; a move back over a row
// start (or out of the deferred wrap) reprints the label and the reply on a
// fresh line instead.
#ifndef DIRVEX_TERMINAL_REPLY_RENDERER_H_
#define DIRVEX_TERMINAL_REPLY_RENDERER_H_

#include <cstddef>
#include <string>

#include "terminal/reply_layout.h"
#include "terminal/screen_tracker.h"

namespace dirvex {

class ReplyRenderer {
 public:
  // The label is on the screen as `label` lays it out, the cursor behind it.
  ReplyRenderer(int width, int height, bool addressing, ReplyLayout label);

  const ScreenTracker& screen() const { return screen_; }
  // The layout the screen shows.
  const ReplyLayout& shown() const { return shown_; }

  // Behind a label that fills its row exactly, the cursor goes on to the
  // start of the next row.
  void start(std::string& out);
  // Shows `layout`, the reply after an edit, from the first glyph that
  // changed, with the cursor at the glyph boundary `cursor`.
  void update(ReplyLayout layout, std::size_t cursor, std::string& out);
  // The reply has ended: the label and the reply are left on the screen
  // and in the scrollback once each, the cursor behind the reply at byte
  // index `cursor` (its end), waiting in the deferred wrap behind a reply
  // that fills its row (see place()).
  void finish(std::size_t cursor, std::string& out);
  // Puts the terminal's cursor at byte index `cursor`. Behind a reply that
  // fills its row exactly, the cursor goes to the start of the next row;
  // with `holdWrap` (the reply ends, and only a line end follows) it waits
  // in the deferred wrap instead.
  void place(std::size_t cursor, bool holdWrap, std::string& out);
  // Draws `layout` anew from the label's first column, where the cursor
  // stands; `ended`: the reply has ended.
  void drawAll(ReplyLayout layout, std::size_t cursor, bool ended, std::string& out);
  // The screen stands as `screen` has it (what was written for the key is
  // dropped): draws the reply from its first row.
  void redrawFromFirstRow(const ScreenTracker& screen, std::size_t cursor, bool ended,
                          std::string& out);
  // Takes the reply off the screen: `label` shown alone, the cursor behind
  // it as it started.
  void erase(ReplyLayout label, std::string& out);
  // The terminal's size changed; drawAll() follows.
  void resize(int width, int height);

  // True when the shown layout may not stand in the cells counted for it
  // (it holds a glyph of disputed width), and it fits the window.
  bool drawnFromFirstRow() const { return shown_.holdsDisputedWidth() && fitsWindow(screen_); }
  // True when the shown layout fits the window, and `screen` still shows
  // the label's first row, which the cursor can go back up to.
  bool fitsWindow(const ScreenTracker& screen) const;

 private:
  std::size_t rowOf(std::size_t cell) const { return screen_.rowOf(cell); }
  std::size_t rowStart(std::size_t row) const { return screen_.rowStart(row); }

  // Rewrites the screen from glyph `from` on, down to the lowest row the
  // window may come to show without taking a row of the reply into the
  // scrollback.
  void write(std::size_t from, std::string& out);
  // The first row that holds reply text: the row the label ends in.
  std::size_t replyRow() const;
  // The lowest row the window may come to show by scrolling: only rows of
  // the label alone go into the scrollback while the reply is edited,
  // each right behind the one there before.
  std::size_t scrollLimit() const;
  // The window, full, drawn anew in place to show rows `top` on.
  void repaint(std::size_t top, std::string& out);
  // Erases from the cursor to the end of the rows the window shows, the
  // cursor staying where it is; never by an erase below from a row's
  // start (see the .cc).
  void eraseBelow(std::string& out);
  // Rows scrolled off the window's top, whose first row was `topBefore`:
  // they went into the scrollback behind those before, when that was right
  // above the window.
  void noteScrolled(std::size_t topBefore);
  // Writes glyph `g`, and the blanks before it, where the cursor stands;
  // before a glyph that starts a row of the reply's own, a line end, and
  // the blanks only unless the rows below the cursor are `cleared`.
  void put(const Glyph& g, std::string& out, bool cleared = false);
  // Without cursor addressing: moves to `cell` forward by reprinting, back
  // by backspaces, or by reprinting on a fresh line.
  void moveDumb(std::size_t cell, std::string& out);
  // Out of the deferred wrap to the start of the next row.
  void leaveWrapDown(std::string& out);
  // Shows the label and the reply anew from the label's row, `cursorRow`
  // rows up, and puts the cursor behind what comes before it by writing
  // that again.
  void drawFromFirstRow(std::size_t cursorRow, std::size_t cursor, bool ended, std::string& out);
  // Takes the cursor from row `cursorRow` back to the label's first
  // column by a carriage return and a move up.
  void backToFirstRow(std::size_t cursorRow, std::string& out);
  // Moves the terminal's cursor to `cell`, bringing its row into the
  // window first. A cursor in the deferred wrap before `cell` stays there
  // unless `leaveWrap`.
  void moveCursor(std::size_t cell, bool leaveWrap, std::string& out);
  // Brings `row` into the window, and draws the rows that come in.
  void reveal(std::size_t row, std::string& out);
  // Draws the glyphs of rows `first` to `last`, which are blank.
  void drawRows(std::size_t first, std::size_t last, std::string& out);

  ScreenTracker screen_;
  ReplyLayout shown_;
  // Rows above this one are in the scrollback; rows from it to the
  // window's first row are not on the screen while the reply is edited.
  std::size_t base_ = 0;
  bool ended_ = false;  // the reply has ended: rows of it may scroll off
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_REPLY_RENDERER_H_
