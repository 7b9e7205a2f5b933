// A small model of a terminal for the reply editor's tests and fuzz target:
// cells that hold a glyph each (a wide one takes two), UTF-8 decoding with
// the widths of a CellWidths table, combining marks joining the cell
// before, relative cursor moves, CR, LF, BS, erase below, and the deferred
// wrap of a glyph written up to the last column. It grows by a row when
// LF or the wrap leaves the last one; a cursor move past its rows, a
// sequence it does not know and an ill-formed character are recorded as
// faults, since the editor must never send them.
//
// Also the reference glyphs of a reply, written independently of the
// editor: what the screen must show for it.
#ifndef DIRVEX_TESTS_SUPPORT_MODEL_TERMINAL_H_
#define DIRVEX_TESTS_SUPPORT_MODEL_TERMINAL_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_width.h"

namespace dirvex::testing {

// The continuation of a wide glyph in the cell behind it.
inline const std::string kWideRest = "\x01";

// The length of the well-formed UTF-8 character at the start of `s` (not
// empty), or 0. Written apart from the editor's rules, so that it checks them.
inline std::size_t decodeUtf8(std::string_view s, char32_t& c) {
  auto b = static_cast<std::uint8_t>(s[0]);
  std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                  : b >= 0xE0 && b <= 0xEF ? 3
                  : b >= 0xF0 && b <= 0xF4 ? 4
                                           : 0;
  if (n == 0 || s.size() < n) return 0;
  c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    auto x = static_cast<std::uint8_t>(s[k]);
    if ((x & 0xC0) != 0x80) return 0;
    c = (c << 6) | (x & 0x3F);
  }
  char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

class ModelTerminal {
 public:
  ModelTerminal(int width, const CellWidths& widths, bool utf8 = true)
      : width_(width), widths_(&widths), utf8_(utf8) {
    addRow();
  }

  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto b = static_cast<std::uint8_t>(bytes[i]);
      if (b == 0x1B) {
        i = control(bytes, i);
        continue;
      }
      if (b < 0x20 || b == 0x7F) {
        if (b == '\r') {
          col_ = 0;
        } else if (b == '\n') {
          if (++row_ == rows()) addRow();
        } else if (b == '\b') {
          if (col_ > 0 && !pending_) --col_;
        } else if (b == '\a') {
          ++bells;  // the deferred wrap stays
          ++i;
          continue;
        } else {
          faults += "control byte;";
        }
        pending_ = false;
        ++i;
        continue;
      }
      std::size_t n = 1;
      char32_t c = b;
      if (b >= 0x80 && utf8_) {
        n = decodeUtf8(bytes.substr(i), c);
        if (n == 0) {
          faults += "ill-formed UTF-8;";
          put("\xEF\xBF\xBD", 1);
          ++i;
          continue;
        }
      }
      int w = b < 0x80 || !utf8_ ? 1 : widths_->of(c);
      std::string glyph(bytes.substr(i, n));
      if (w == 0) {
        combine(glyph);
      } else {
        put(glyph, w);
      }
      i += n;
    }
  }

  // The cells from `cell` (row * width + column) on, `count` of them; an
  // empty cell reads as a blank.
  std::vector<std::string> cells(std::size_t cell, std::size_t count) const {
    std::vector<std::string> out;
    for (std::size_t k = cell; k < cell + count; ++k) {
      std::size_t r = k / static_cast<std::size_t>(width_),
                  c = k % static_cast<std::size_t>(width_);
      out.push_back(r < cells_.size() && !cells_[r][c].empty() ? cells_[r][c] : " ");
    }
    return out;
  }

  // The cursor as a cell counted from the first row's start, and whether
  // it waits in the deferred wrap (it then stands in the last column).
  std::size_t cursorCell() const {
    return static_cast<std::size_t>(row_) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(col_);
  }
  // The text of `count` cells from `cell` on, as a person reads it: a wide
  // glyph once, blanks at the end cut off.
  std::string text(std::size_t cell, std::size_t count) const {
    std::string out;
    for (const std::string& c : cells(cell, count)) {
      if (c != kWideRest) out += c;
    }
    return out.erase(out.find_last_not_of(' ') + 1);
  }
  bool wrapPending() const { return pending_; }
  int rows() const { return static_cast<int>(cells_.size()); }

  int bells = 0;
  std::string faults;

 private:
  void addRow() { cells_.emplace_back(static_cast<std::size_t>(width_)); }

  std::string& at(int r, int c) {
    return cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  }

  // Clears the cell and the other half of a wide glyph it is part of.
  void clearCell(int r, int c) {
    if (at(r, c) == kWideRest && c > 0) at(r, c - 1).clear();
    if (c + 1 < width_ && at(r, c + 1) == kWideRest) at(r, c + 1).clear();
    at(r, c).clear();
  }

  void put(const std::string& glyph, int w) {
    if (pending_ || col_ + w > width_) {
      col_ = 0;
      if (++row_ == rows()) addRow();
      pending_ = false;
    }
    for (int k = 0; k < w; ++k) clearCell(row_, col_ + k);
    at(row_, col_) = glyph;
    if (w == 2) at(row_, col_ + 1) = kWideRest;
    col_ += w;
    if (col_ == width_) {
      col_ = width_ - 1;
      pending_ = true;
    }
  }

  // A combining mark joins the glyph left of the cursor.
  void combine(const std::string& mark) {
    int r = row_, c = pending_ ? col_ : col_ - 1;
    if (c < 0) {
      faults += "combining mark without a base;";
      return;
    }
    if (at(r, c) == kWideRest && c > 0) --c;
    at(r, c) += mark;
  }

  std::size_t control(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      faults += "unknown escape;";
      return i + 1;
    }
    std::size_t j = i + 2;
    int n = 0;
    bool digits = false;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
      n = n * 10 + (bytes[j++] - '0');
      digits = true;
    }
    if (j == bytes.size()) {
      faults += "cut sequence;";
      return j;
    }
    if (!digits) n = 1;
    pending_ = false;
    switch (bytes[j]) {
      case 'A':
        row_ -= n;
        if (row_ < 0) {
          faults += "above the first row;";
          row_ = 0;
        }
        break;
      case 'B':
        row_ += n;
        if (row_ >= rows()) {
          faults += "below the last row;";
          row_ = rows() - 1;
        }
        break;
      case 'C':
        col_ = std::min(width_ - 1, col_ + n);
        break;
      case 'D':
        col_ = std::max(0, col_ - n);
        break;
      case 'J':
        if (digits && n != 0) faults += "erase other than below;";
        for (int r = row_; r < rows(); ++r) {
          for (int c = r == row_ ? col_ : 0; c < width_; ++c) clearCell(r, c);
        }
        break;
      default:
        faults += "unknown sequence;";
    }
    return j + 1;
  }

  int width_;
  const CellWidths* widths_;
  bool utf8_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0, col_ = 0;
  bool pending_ = false;
};

// How a reply must stand on the screen when it starts at cell `start` of
// rows of `width`: its cells from `start` on (each glyph as it shows, a
// wide one followed by kWideRest, a blank where a wide glyph did not fit a
// row's end), and for each glyph the byte index it starts at and its cell.
struct Reference {
  std::vector<std::string> cells;
  std::vector<std::size_t> bytes;
  std::vector<std::size_t> at;
  std::size_t end = 0;  // the cell behind the last glyph
};

inline Reference referenceCells(std::string_view text, std::size_t start, std::size_t width,
                                bool utf8, const CellWidths& widths) {
  Reference ref;
  std::vector<std::string>& cells = ref.cells;
  std::size_t pos = start;
  bool joinable = false;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<std::uint8_t>(text[i]);
    std::size_t n = 1;
    char32_t c = b;
    std::string shown;
    int w = 1;
    bool character;
    if (!utf8) {
      character = b >= 0x20 && b != 0x7F && !(b >= 0x80 && b < 0xA0);
      shown = character ? std::string(1, static_cast<char>(b)) : b >= 0x80 ? "?" : " ";
    } else {
      if (b >= 0x80) {
        // Well-formed: the lead's length, continuation bytes, no overlong
        // form, no surrogate, nothing past U+10FFFF.
        n = decodeUtf8(text.substr(i), c);
        bool ok = n > 0;
        if (!ok) n = 1;
        character = ok && c >= 0xA0;
        w = character ? widths.of(c) : 1;
      } else {
        character = b >= 0x20 && b != 0x7F;
      }
      shown = character ? std::string(text.substr(i, n)) : b < 0x20 || b == 0x7F ? " " : "?";
      if (character && w == 0) {
        if (joinable) {
          std::size_t k = cells.size() - 1;
          if (cells[k] == kWideRest) --k;
          cells[k] += shown;
          i += n;
          continue;
        }
        shown = "?";
        w = 1;
        character = false;  // nothing joins a mark shown as "?"
      }
    }
    ref.bytes.push_back(i);
    if (pos % width + static_cast<std::size_t>(w) > width) {
      for (; pos % width != 0; ++pos) cells.push_back(" ");
    }
    ref.at.push_back(pos);
    cells.push_back(shown);
    if (w == 2) cells.push_back(kWideRest);
    pos += static_cast<std::size_t>(w);
    joinable = character;
    i += n;
  }
  ref.end = pos;
  return ref;
}

// The cell of the editor's cursor, byte index `cursor` in a reply of
// `size` bytes laid out as `ref`; nullopt when it stands inside a glyph.
inline std::optional<std::size_t> cursorCell(const Reference& ref, std::size_t cursor,
                                             std::size_t size) {
  for (std::size_t k = 0; k < ref.bytes.size(); ++k) {
    if (ref.bytes[k] == cursor) return ref.at[k];
  }
  if (cursor == size) return ref.end;
  return std::nullopt;
}

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_MODEL_TERMINAL_H_
