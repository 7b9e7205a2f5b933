#include "terminal/reply_layout.h"

#include <algorithm>

#include "terminal/utf8.h"

namespace dirvex {

namespace {

// Appends the glyphs of `bytes`, not yet placed.
void segment(std::string_view bytes, bool isLabel, const ReplyLayout::Options& options,
             const CellWidths& widths, std::vector<Glyph>& out) {
  bool joinable = false;  // the glyph before takes a combining mark
  for (std::size_t i = 0; i < bytes.size();) {
    Glyph g;
    g.begin = i;
    auto b = static_cast<std::uint8_t>(bytes[i]);
    g.lead = b;
    char32_t code = 0;
    std::size_t length = options.utf8 ? wellFormedUtf8(bytes.substr(i), code) : 1;
    bool character = length > 0 && b >= 0x20 && b != 0x7F && !(code >= 0x80 && code < 0xA0);
    if (!options.utf8) character = b >= 0x20 && b != 0x7F && !(b >= 0x80 && b < 0xA0);
    if (length == 0) length = 1;
    g.length = length;
    int cells = character && options.utf8 && code >= 0x80 ? widths.of(code) : 1;
    g.disputedWidth = character && options.utf8 && code >= 0x80 && widths.unknown(code);
    // Shown in one cell here, it may take two.
    g.disputedCells = g.disputedWidth ? 1 : 0;
    if (cells == 0 && joinable) {
      out.back().length += length;
      out.back().shown.append(bytes.substr(i, length));
      // A joiner: the glyph may become one with the next.
      out.back().disputedWidth = out.back().disputedWidth || g.disputedWidth || code == 0x200D;
      i += length;
      continue;
    }
    if (isLabel || (character && cells > 0)) {
      g.shown = bytes.substr(i, length);
    } else if (b == '\t') {
      // What the reply holds, seen: ^I, in reverse video where there is any.
      g.shown = options.addressing ? "\x1b[7m^I\x1b[27m" : "^I";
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

const CellWidths& widthsOf(const ReplyLayout::Options& options) {
  static const CellWidths builtIn;
  return options.widths ? *options.widths : builtIn;
}

// The label's glyphs, not yet placed.
std::vector<Glyph> labelGlyphsOf(std::string_view label, const ReplyLayout::Options& options) {
  std::vector<Glyph> glyphs;
  segment(label, true, options, widthsOf(options), glyphs);
  return glyphs;
}

}  // namespace

// A reply that holds a glyph of disputed width gets rows of its own: a line
// end starts the next row before a glyph that, with the most cells a
// terminal may give the row's glyphs, could reach the last column. That is
// two for a character the table cannot tell, and for emoji joined by
// U+200D the cells they take apart, as counted here; a terminal that joins
// them gives fewer.
ReplyLayout::ReplyLayout(std::string_view label, std::string_view text, const Options& options)
    : glyphs_(labelGlyphsOf(label, options)), labelGlyphs_(glyphs_.size()), textSize_(text.size()) {
  segment(text, false, options, widthsOf(options), glyphs_);
  const bool ownRows = options.addressing &&
                       std::any_of(glyphs_.begin() + static_cast<long>(labelGlyphs_), glyphs_.end(),
                                   [](const Glyph& g) { return g.disputedWidth; });
  const std::size_t w = options.width > 0 ? options.width : 80;
  std::size_t pos = 0;
  std::size_t rowDisputed = 0;  // cells a terminal may give the row's glyphs beyond their count
  for (std::size_t k = 0; k < glyphs_.size(); ++k) {
    Glyph& g = glyphs_[k];
    g.cells = std::min(g.cells, w);
    std::size_t column = pos % w;
    if (column == 0) rowDisputed = 0;
    std::size_t more = ownRows ? g.disputedCells : 0;
    if (ownRows && k >= labelGlyphs_ && column > 0 && column + rowDisputed + g.cells + more >= w) {
      g.breaks = true;
      g.pad = w - column;
      pos += g.pad;
      rowDisputed = 0;
    } else if (column + g.cells > w) {
      g.pad = w - column;
      pos += g.pad;
      rowDisputed = 0;
    }
    g.cell = pos;
    pos += g.cells;
    rowDisputed += more;
  }
}

std::size_t ReplyLayout::endCell() const {
  if (glyphs_.empty()) return 0;
  return glyphs_.back().cell + glyphs_.back().cells;
}

std::size_t ReplyLayout::glyphAt(std::size_t byteIndex) const {
  std::size_t k = labelGlyphs_;
  while (k < glyphs_.size() && glyphs_[k].begin < byteIndex) ++k;
  return k;
}

std::size_t ReplyLayout::cellOfByte(std::size_t byteIndex) const {
  std::size_t k = glyphAt(byteIndex);
  return k < glyphs_.size() ? glyphs_[k].cell : endCell();
}

std::size_t ReplyLayout::previousGlyph(std::size_t byteIndex) const {
  std::size_t k = glyphAt(byteIndex);
  return k > labelGlyphs_ ? glyphs_[k - 1].begin : 0;
}

std::size_t ReplyLayout::nextGlyph(std::size_t byteIndex) const {
  std::size_t k = glyphAt(byteIndex);
  return k + 1 < glyphs_.size() ? glyphs_[k + 1].begin : textSize_;
}

std::size_t ReplyLayout::byteOfGlyph(std::size_t k) const {
  return k < glyphs_.size() ? glyphs_[k].begin : textSize_;
}

std::size_t ReplyLayout::boundaryFrom(std::size_t byteIndex) const {
  return byteOfGlyph(glyphAt(byteIndex));
}

std::size_t ReplyLayout::wordStart(std::size_t byteIndex, bool (*separator)(std::uint8_t)) const {
  std::size_t k = glyphAt(byteIndex);
  while (k > labelGlyphs_ && separator(glyphs_[k - 1].lead)) --k;
  while (k > labelGlyphs_ && !separator(glyphs_[k - 1].lead)) --k;
  return byteOfGlyph(k);
}

std::size_t ReplyLayout::wordEnd(std::size_t byteIndex, bool (*separator)(std::uint8_t)) const {
  std::size_t k = glyphAt(byteIndex);
  while (k < glyphs_.size() && separator(glyphs_[k].lead)) ++k;
  while (k < glyphs_.size() && !separator(glyphs_[k].lead)) ++k;
  return byteOfGlyph(k);
}

bool ReplyLayout::holdsDisputedWidth() const {
  return std::any_of(glyphs_.begin(), glyphs_.end(),
                     [](const Glyph& g) { return g.disputedWidth; });
}

}  // namespace dirvex
