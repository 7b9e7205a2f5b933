// Where the terminal's cursor stands while the reply editor writes, and the
// moves that take it elsewhere. Cells are counted from the start of the
// label's row: row * width + column. Pure: it only appends bytes.
//
// Terminals disagree about where the cursor stands after a glyph written to
// a row's last column (the deferred wrap), so no move ever counts from
// there: a carriage return, on which they agree, leaves the wrap first
// (leaveWrap()), and every move starts behind it.
//
// The window holds the last `height` rows written (0: not known, none
// scrolls away); lastRow() is the lowest row it shows.
//
// With cursor addressing, moves are relative escape sequences. Without (a
// dumb terminal) the cursor goes back only by backspaces within its row;
// the editor reprints to go anywhere else.
#ifndef DIRVEX_TERMINAL_SCREEN_TRACKER_H_
#define DIRVEX_TERMINAL_SCREEN_TRACKER_H_

#include <cstddef>
#include <string>

namespace dirvex {

class ScreenTracker {
 public:
  ScreenTracker(int width, int height, bool addressing);

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  bool addressing() const { return addressing_; }

  std::size_t rowOf(std::size_t cell) const { return cell / width_; }
  std::size_t rowStart(std::size_t row) const { return row * width_; }

  // The cell the cursor stands in; while it waits in the deferred wrap,
  // the cell behind the row's last column.
  std::size_t cell() const { return cell_; }
  bool wrapPending() const { return pending_; }
  // The row the cursor stands in.
  std::size_t cursorRow() const { return rowOf(pending_ ? cell_ - 1 : cell_); }
  // The first row the window surely shows, and the lowest it shows.
  std::size_t topRow() const;
  std::size_t lastRow() const { return lastRow_; }

  // The cursor stands at `cell` behind what was just written: in the
  // deferred wrap when that ends a row.
  void wroteTo(std::size_t cell);
  // Takes `cell`, out of the wrap, as where the cursor now stands, with
  // `lastRow` the lowest row the window shows.
  void place(std::size_t cell, std::size_t lastRow);

  // Leaves the deferred wrap by a carriage return to the start of its row.
  void leaveWrap(std::string& out);
  // Moves to `cell` in a row the window shows, by escape sequences.
  void step(std::size_t cell, std::string& out);
  // Backspaces to `cell`, which is in the cursor's row, behind no wrap.
  void backspaceTo(std::size_t cell, std::string& out);

 private:
  std::size_t width_;
  std::size_t height_;
  bool addressing_;
  std::size_t cell_ = 0;
  bool pending_ = false;
  std::size_t lastRow_ = 0;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_SCREEN_TRACKER_H_
