// The reply editor of a terminal: takes keys, keeps the reply and tells
// what to write to the screen. Pure: it does no I/O of its own.
//
// The reply is a string of bytes shown one glyph a cell: a well-formed
// UTF-8 character is one glyph, any other byte is one glyph of its own, and
// control bytes show as a blank. Editing moves and deletes whole glyphs, so
// half of a character is never left on the screen. The reply starts at
// screen column `startColumn` and wraps at the width; the cursor is moved
// with relative escape sequences, so it stays editable across the wrap.
#ifndef DIRVEX_HOST_LINE_EDITOR_H_
#define DIRVEX_HOST_LINE_EDITOR_H_

#include <cstddef>
#include <string>

#include "host/key_decoder.h"

namespace dirvex {

class LineEditor {
 public:
  enum class State { kEditing, kDone, kBreak };

  LineEditor(int startColumn, int width, std::size_t maxLength)
      : startColumn_(startColumn), width_(width > 0 ? width : 80), maxLength_(maxLength) {}

  // Applies one key and returns the bytes to write to the screen: echo and
  // cursor moves, or a BEL for a key that would make the reply longer than
  // maxLength. Enter ends the reply (kDone); Ctrl-C breaks it off (kBreak)
  // with the cursor moved behind the text.
  std::string apply(const TerminalKey& key);

  // The terminal's width changed.
  void setWidth(int width) { width_ = width > 0 ? width : 80; }

  State state() const { return state_; }
  const std::string& text() const { return text_; }

 private:
  std::size_t glyphLength(std::size_t at) const;
  std::size_t glyphCountUpTo(std::size_t byteIndex) const;
  std::size_t previousGlyph(std::size_t at) const;
  std::size_t cellOf(std::size_t byteIndex) const;

  void insert(std::string_view bytes, std::string& out);
  void erase(std::size_t from, std::size_t to, std::string& out);
  void moveTo(std::size_t byteIndex, std::string& out);
  void flushPending(std::string& out);
  void redrawFrom(std::size_t byteIndex, bool shorter, std::string& out);
  void moveCursor(std::size_t fromCell, std::size_t toCell, std::string& out) const;

  int startColumn_;
  int width_;
  std::size_t maxLength_;
  std::string text_;
  std::size_t cursor_ = 0;        // a byte index at a glyph boundary
  std::string pending_;           // the first bytes of a UTF-8 character
  State state_ = State::kEditing;
};

}  // namespace dirvex

#endif  // DIRVEX_HOST_LINE_EDITOR_H_
