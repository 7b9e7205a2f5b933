/*
 * Models the cursor as one cell number. wroteTo and place only record where it stands. leaveWrap,
 * step and backspaceTo also append the bytes that move it, so those must reach the terminal in
 * order for the model to hold.
 */
#include "terminal/screen_tracker.h"

#include <algorithm>

namespace dirvex {

ScreenTracker::ScreenTracker(int width, int height, bool addressing)
    : width_(static_cast<std::size_t>(width > 0 ? width : 80)),
      height_(static_cast<std::size_t>(height > 0 ? height : 0)),
      addressing_(addressing) {}

std::size_t ScreenTracker::topRow() const {
  // With height_ 24 and lastRow_ 30, the window starts at row 30 - 23 = 7.
  return height_ == 0 || lastRow_ < height_ ? 0 : lastRow_ - (height_ - 1);
}

void ScreenTracker::wroteTo(std::size_t cell) {
  cell_ = cell;
  // At width 80, cell 80 is pending and cursorRow() still gives row 0, not 1.
  pending_ = cell > 0 && cell % width_ == 0;
  lastRow_ = std::max(lastRow_, cursorRow());
}

void ScreenTracker::place(std::size_t cell, std::size_t lastRow) {
  cell_ = cell;
  pending_ = false;
  lastRow_ = lastRow;
}

void ScreenTracker::leaveWrap(std::string& out) {
  if (!pending_) return;
  out += '\r';
  cell_ = rowStart(cursorRow());
  pending_ = false;
}

void ScreenTracker::step(std::size_t cell, std::string& out) {
  // May change cell_, so it precedes the comparison and the row arithmetic.
  leaveWrap(out);
  if (cell == cell_) return;
  std::size_t fromRow = rowOf(cell_), toRow = rowOf(cell);
  std::size_t fromCol = cell_ % width_, toCol = cell % width_;
  if (toRow < fromRow) out += "\x1b[" + std::to_string(fromRow - toRow) + "A";
  if (toRow > fromRow) out += "\x1b[" + std::to_string(toRow - fromRow) + "B";
  if (toCol == 0 && fromCol != 0) {
    out += '\r';
  } else if (toCol < fromCol) {
    out += "\x1b[" + std::to_string(fromCol - toCol) + "D";
  } else if (toCol > fromCol) {
    out += "\x1b[" + std::to_string(toCol - fromCol) + "C";
  }
  cell_ = cell;
}

void ScreenTracker::backspaceTo(std::size_t cell, std::string& out) {
  out.append(cell_ - cell, '\b');
  cell_ = cell;
}

}  // namespace dirvex
