// Where the label and the reply stand on the screen: their glyphs, placed
// in cells counted from the start of the label's row (row * width +
// column). Pure: a value made from the texts, the width and a table of
// cell widths.
//
// The reply is a string of bytes, taken as they stand, shown one glyph at a
// time. On a UTF-8 terminal a well-formed character is one glyph of the
// cells it takes (two for a wide one; a combining mark joins the glyph
// before it), and any other byte is a glyph of its own shown as "?"; on an
// 8-bit terminal every byte is a glyph. A Tab shows as ^I, one glyph of two
// cells, in reverse video where the terminal has escape sequences; other
// control bytes show as a blank. The label's glyphs show its bytes as they
// were written.
//
// The glyphs wrap at the width as the terminal wraps them: a glyph that
// does not fit the rest of a row goes to the next one, behind blanks. A
// reply holding a glyph whose cells terminals differ about (a character
// the table cannot tell, emoji joined by U+200D) gets rows of its own where
// the terminal has escape sequences: a line end starts the next row before
// a glyph that, with the most cells a terminal may give the row's glyphs,
// could reach the last column, so that no terminal wraps such a row itself.
#ifndef DIRVEX_TERMINAL_REPLY_LAYOUT_H_
#define DIRVEX_TERMINAL_REPLY_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_width.h"

namespace dirvex {

// One glyph: its bytes in the label or the text, what is written for it,
// the blank cells before it (a glyph pushed to the next row), where it
// starts and how many cells it takes.
struct Glyph {
  std::size_t begin = 0;
  std::size_t length = 0;
  std::uint8_t lead = 0;  // its first byte
  std::string shown;
  std::size_t pad = 0;
  std::size_t cell = 0;
  std::size_t cells = 1;
  // Terminals differ in the cells they give it: a character the width
  // table cannot tell, or emoji joined by U+200D.
  bool disputedWidth = false;
  std::size_t disputedCells = 0;  // cells a terminal may give it beyond `cells`
  // It starts a row of the reply's own: a line end, not blanks, goes
  // before it.
  bool breaks = false;
};

class ReplyLayout {
 public:
  struct Options {
    std::size_t width = 80;
    bool utf8 = true;
    bool addressing = true;  // the terminal has escape sequences
    const CellWidths* widths = nullptr;
  };

  ReplyLayout() = default;
  ReplyLayout(std::string_view label, std::string_view text, const Options& options);

  // The glyphs of the label, then those of the reply.
  const std::vector<Glyph>& glyphs() const { return glyphs_; }
  std::size_t labelGlyphs() const { return labelGlyphs_; }
  std::size_t textSize() const { return textSize_; }

  // The cell behind the last glyph.
  std::size_t endCell() const;
  // The index of the reply glyph starting at `byteIndex`, or the glyph
  // count at the end.
  std::size_t glyphAt(std::size_t byteIndex) const;
  // The cell of the reply glyph starting at `byteIndex`, or endCell().
  std::size_t cellOfByte(std::size_t byteIndex) const;
  // The glyph boundaries before and behind the one at `byteIndex`.
  std::size_t previousGlyph(std::size_t byteIndex) const;
  std::size_t nextGlyph(std::size_t byteIndex) const;
  // The byte index of glyph `k`, or the text's end.
  std::size_t byteOfGlyph(std::size_t k) const;
  // The first glyph boundary at or behind `byteIndex`.
  std::size_t boundaryFrom(std::size_t byteIndex) const;
  // The start of the word before `byteIndex`: back over separators, then
  // back to the next one. `separator` tells them by their first byte.
  std::size_t wordStart(std::size_t byteIndex, bool (*separator)(std::uint8_t)) const;
  // The end of the word behind `byteIndex`: on over separators, then on
  // to the next one.
  std::size_t wordEnd(std::size_t byteIndex, bool (*separator)(std::uint8_t)) const;
  // True when a glyph's cells are not sure (see Glyph::disputedWidth).
  bool holdsDisputedWidth() const;

 private:
  std::vector<Glyph> glyphs_;
  std::size_t labelGlyphs_ = 0;
  std::size_t textSize_ = 0;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_REPLY_LAYOUT_H_
