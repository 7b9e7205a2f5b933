// The reply editor of a terminal: takes keys, keeps the reply and tells
// what to write to the screen. Pure: it does no I/O of its own.
//
// The reply is a string of bytes, taken as they stand, shown one glyph a
// cell. On a UTF-8 terminal a well-formed character is one glyph and any
// other byte is a glyph of its own shown as "?"; on an 8-bit terminal every
// byte is a glyph. Control bytes show as a blank. Editing moves and deletes
// whole glyphs, so half of a character is never on the screen. The reply starts at
// screen column `startColumn` and wraps at the width; the cursor is moved
// with relative escape sequences, so it stays editable across the wrap.
#ifndef DIRVEX_TERMINAL_LINE_EDITOR_H_
#define DIRVEX_TERMINAL_LINE_EDITOR_H_

#include <cstddef>
#include <string>

#include "terminal/key_decoder.h"

namespace dirvex {

class LineEditor {
 public:
  enum class State { kEditing, kDone, kBreak };

  LineEditor(int startColumn, int width, std::size_t maxLength, bool utf8 = true)
      : startColumn_(startColumn),
        width_(width > 0 ? width : 80),
        maxLength_(maxLength),
        utf8_(utf8) {}

  // Applies one key and returns the bytes to write to the screen: echo and
  // cursor moves, or a BEL for a key that would make the reply longer than
  // maxLength. Enter ends the reply (kDone); Ctrl-C breaks it off (kBreak)
  // with the cursor moved behind the text.
  std::string apply(const TerminalKey& key);

  // The terminal's width changed.
  void setWidth(int width) { width_ = width > 0 ? width : 80; }

  State state() const { return state_; }
  const std::string& text() const { return text_; }
  // The cursor's byte index in text().
  std::size_t cursor() const { return cursor_; }

 private:
  std::size_t glyphLength(std::size_t at) const;
  void show(std::size_t at, std::size_t length, std::string& out) const;
  std::size_t glyphCountUpTo(std::size_t byteIndex) const;
  std::size_t previousGlyph(std::size_t at) const;
  std::size_t cellOf(std::size_t byteIndex) const;

  std::size_t redrawStart(std::size_t from) const;
  void replace(std::size_t from, std::size_t to, std::string_view bytes, std::string& out);
  void insert(std::string_view bytes, std::string& out);
  void erase(std::size_t from, std::size_t to, std::string& out);
  void moveTo(std::size_t byteIndex, std::string& out);
  void flushPending(std::string& out);
  void redrawFrom(std::size_t byteIndex, bool shorter, std::string& out);
  void moveCursor(std::size_t fromCell, std::size_t toCell, std::string& out) const;

  int startColumn_;
  int width_;
  std::size_t maxLength_;
  bool utf8_;
  std::string text_;
  std::size_t cursor_ = 0;  // a byte index at a glyph boundary
  std::string pending_;     // the first bytes of a UTF-8 character
  State state_ = State::kEditing;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_LINE_EDITOR_H_
