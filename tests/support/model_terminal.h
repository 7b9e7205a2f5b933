// A small model of a terminal for the reply editor's tests and fuzz target:
// cells that hold a glyph each (a wide one takes two), UTF-8 decoding with
// the widths of a CellWidths table, combining marks joining the cell
// before, relative cursor moves, CR, LF, BS, reverse index, erase below,
// cursor home and erase all, cursor save and restore (ESC 7, ESC 8),
// reverse video, and the deferred wrap of a glyph written up
// to the last column, in the ways xterm, tmux and GNU screen differ about
// it. It grows by a row when LF or the wrap leaves the last one, and may
// have a window of a few rows that scrolls: a row that leaves the window's
// top goes into the scrollback, which nothing changes after (a reverse
// index at the window's top scrolls only the window down, as terminals
// do, and loses its bottom row); a cursor move past its rows or
// stopped at the window's edge, any move but a carriage return or cursor
// home made while a wrap is pending (where the terminals disagree), a
// sequence it does not know and an ill-formed character are recorded as
// faults, since the editor must never send them.
//
// Also the reference glyphs of a reply and a reader of the screen, written
// apart from the editor and from its layout: what the screen must show for
// a reply, as terminals place the cells written.
#ifndef DIRVEX_TESTS_SUPPORT_MODEL_TERMINAL_H_
#define DIRVEX_TESTS_SUPPORT_MODEL_TERMINAL_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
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
  // What a cursor move counts from while a wrap is pending, the one thing
  // terminals disagree about here. xterm: from the last column. tmux: from
  // one column further (a cursor-up or -down puts it back on the last
  // column). GNU screen: from one column further, kept across cursor-up
  // and -down too. A line feed in the wrap keeps the column beyond the
  // last one in tmux and screen, so the next glyph wraps once more.
  enum class Wrap { kXterm, kTmux, kScreen };

  // `height` rows of window (0: as many as are written, none scrolled
  // away). Rows that scroll off the top stay readable, as a scrollback.
  ModelTerminal(int width, const CellWidths& widths, bool utf8 = true, Wrap wrap = Wrap::kXterm,
                int height = 0)
      : width_(width), widths_(&widths), utf8_(utf8), wrap_(wrap), height_(height) {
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
          pending_ = false;
        } else if (b == '\n') {
          fromWrap("line feed");
          lineFeed();
          if (wrap_ == Wrap::kXterm) pending_ = false;
        } else if (b == '\b') {
          fromWrap("backspace");
          if (col_ == width_) {
            col_ = width_ - 1;
          } else if (col_ > 0 && !pending_) {
            --col_;
          }
          pending_ = false;
        } else if (b == '\a') {
          ++bells;  // the deferred wrap stays
        } else {
          faults += "control byte;";
        }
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
        if (c == 0x200D && joinsAfterZwj) joining_ = true;
      } else if (w == 2 && joining_) {
        combine(glyph);  // into whatever cell stands before the cursor
        joining_ = false;
      } else {
        put(glyph, w);
      }
      i += n;
    }
  }

  // Makes the cursor's row the first one that cells(), cursorCell(),
  // text() and rows() count from.
  void markOrigin() { origin_ = row_; }
  // Makes the row `rowsUp` above the cursor's the origin; above the
  // scrollback's first row too, which then reads as blanks.
  void markOriginAbove(int rowsUp) { origin_ = row_ - rowsUp; }
  // Makes the window's first row the origin.
  void markWindowTop() { origin_ = top_; }

  // The cells from `cell` (row * width + column, counted from the origin
  // row) on, `count` of them; an empty cell reads as a blank.
  std::vector<std::string> cells(std::size_t cell, std::size_t count) const {
    std::vector<std::string> out;
    for (std::size_t k = cell; k < cell + count; ++k) {
      long r = origin_ + static_cast<long>(k / static_cast<std::size_t>(width_));
      std::size_t c = k % static_cast<std::size_t>(width_);
      bool held = r >= 0 && static_cast<std::size_t>(r) < cells_.size();
      const std::string* shown = held ? &cells_[static_cast<std::size_t>(r)][c] : nullptr;
      out.push_back(shown && !shown->empty() ? *shown : " ");
    }
    return out;
  }

  // The rows the scrollback and the window hold, the scrollback's first
  // row 0, and the cursor's among them.
  int cursorRowIndex() const { return row_; }
  // The text of row `index` (see cursorRowIndex()), blanks at the end cut
  // off.
  std::string rowText(int index) const {
    std::string out;
    if (index < 0 || index >= static_cast<int>(cells_.size())) return out;
    for (const std::string& c : cells_[static_cast<std::size_t>(index)]) {
      if (c != kWideRest) out += c.empty() ? " " : c;
    }
    return out.erase(out.find_last_not_of(' ') + 1);
  }

  // True when `cell` (counted as for cells()) is in the window.
  bool visible(std::size_t cell) const {
    auto r = static_cast<int>(cell / static_cast<std::size_t>(width_)) + origin_;
    return r >= top_ && (height_ == 0 || r < top_ + height_);
  }

  // The cursor as a cell counted from the origin row's start, and whether
  // it waits in the deferred wrap (it then stands in the last column).
  std::size_t cursorCell() const {
    return static_cast<std::size_t>(row_ - origin_) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(std::min(col_, width_ - 1));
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
  // The rows from the origin on.
  int rows() const { return static_cast<int>(cells_.size()) - origin_; }

  int bells = 0;
  // As tmux: a wide character anywhere behind a U+200D, cursor moves and
  // other characters between them, joins the cell before the cursor.
  bool joinsAfterZwj = false;
  // Cells written in reverse video.
  int reverseCells = 0;
  // A character of no cells with nothing before it in its row is drawn
  // nowhere, as terminals do with one they give no cells to; else a fault.
  bool dropsLoneMarks = false;
  // Rows the window scrolled up: each went into the scrollback.
  int scrolled = 0;
  std::string faults;
  std::string modes;  // the private modes set (h) and reset (l), in turn: "2004h;2004l;"

 private:
  void addRow() { cells_.emplace_back(static_cast<std::size_t>(width_)); }

  std::string& at(int r, int c) {
    return cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  }

  // The last row of the window; -1: none, the window grows.
  int bottom() const { return height_ > 0 ? top_ + height_ - 1 : -1; }

  // A move made while a wrap is pending: terminals disagree where it goes.
  void fromWrap(const char* move) {
    if (pending_) faults += std::string(move) + " from a pending wrap;";
  }

  void lineFeed() {
    if (row_ == bottom()) {  // the window scrolls up
      ++top_;
      ++scrolled;
    }
    if (++row_ == static_cast<int>(cells_.size())) addRow();
  }

  // ESC M: up a row, or at the window's top the window scrolls down: a
  // blank row comes in at the top, the bottom row is lost, and the
  // scrollback stays as it is. The rows the window shows move down, the
  // origin with them when it is one.
  void reverseIndex() {
    pending_ = false;
    col_ = std::min(col_, width_ - 1);
    if (row_ > top_) {
      --row_;
      return;
    }
    if (height_ == 0) {
      faults += "scrolled above the first row;";
      return;
    }
    auto at = cells_.begin() + top_;
    cells_.insert(at, std::vector<std::string>(static_cast<std::size_t>(width_)));
    if (static_cast<int>(cells_.size()) > top_ + height_) {
      cells_.resize(static_cast<std::size_t>(top_ + height_));
    }
    if (origin_ >= top_) ++origin_;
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
      lineFeed();
      pending_ = false;
    }
    for (int k = 0; k < w; ++k) clearCell(row_, col_ + k);
    at(row_, col_) = glyph;
    if (w == 2) at(row_, col_ + 1) = kWideRest;
    if (reverse_) ++reverseCells;
    col_ += w;
    if (col_ == width_) {
      if (wrap_ == Wrap::kXterm) col_ = width_ - 1;
      pending_ = true;
    }
  }

  // A combining mark joins the glyph left of the cursor.
  void combine(const std::string& mark) {
    int r = row_, c = pending_ && col_ < width_ ? col_ : col_ - 1;
    if (c < 0) {
      if (!dropsLoneMarks) faults += "combining mark without a base;";
      return;
    }
    if (at(r, c) == kWideRest && c > 0) --c;
    at(r, c) += mark;
  }

  // A cursor-up or -down: where the column beyond the last one goes.
  void verticalMove() {
    if (wrap_ == Wrap::kScreen && col_ == width_) return;  // kept, and the wrap with it
    col_ = std::min(col_, width_ - 1);
    pending_ = false;
  }

  std::size_t control(std::string_view bytes, std::size_t i) {
    if (i + 1 < bytes.size() && bytes[i + 1] == 'M') {
      fromWrap("reverse index");
      reverseIndex();
      return i + 2;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '7') {  // save the cursor: its place in the window
      fromWrap("cursor save");
      savedRow_ = row_ - top_;
      savedCol_ = std::min(col_, width_ - 1);
      return i + 2;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '8') {  // restore it
      if (savedRow_ < 0) faults += "restore without a save;";
      row_ = top_ + std::max(0, savedRow_);
      col_ = savedCol_;
      pending_ = false;
      return i + 2;
    }
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      faults += "unknown escape;";
      return i + 1;
    }
    std::size_t j = i + 2;
    bool privateMode = j < bytes.size() && bytes[j] == '?';
    if (privateMode) ++j;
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
    if (privateMode) {
      // A mode set or reset (bracketed paste): shown nowhere, logged.
      if (bytes[j] != 'h' && bytes[j] != 'l') faults += "unknown sequence;";
      modes += std::to_string(n) + bytes[j] + ";";
      return j + 1;
    }
    if (bytes[j] == 'm') {
      // Reverse video on (7) or off (27, 0); the cells written meanwhile
      // are counted.
      if (n == 7) {
        reverse_ = true;
      } else if (n == 27 || !digits || n == 0) {
        reverse_ = false;
      } else {
        faults += "unknown attribute;";
      }
      return j + 1;
    }
    if (bytes[j] != 'H' && !(bytes[j] == 'J' && n == 2)) {
      fromWrap((std::string("ESC [ ") + bytes[j]).c_str());
    }
    switch (bytes[j]) {
      case 'H':  // home: the window's first row
        if (digits) faults += "home with a position;";
        row_ = top_;
        col_ = 0;
        pending_ = false;
        break;
      case 'A':
        verticalMove();
        row_ -= n;
        if (row_ < top_) {
          faults += top_ == 0 ? "above the first row;" : "cursor-up stopped at the window's top;";
          row_ = top_;
        }
        break;
      case 'B':
        verticalMove();
        row_ += n;
        if (height_ > 0 && row_ > bottom()) {
          faults += "cursor-down stopped at the window's bottom;";
          row_ = bottom();
        }
        if (row_ >= static_cast<int>(cells_.size())) {
          faults += "below the last row;";
          row_ = static_cast<int>(cells_.size()) - 1;
        }
        break;
      case 'C':
        col_ = std::min(width_ - 1, col_ + n);
        pending_ = false;
        break;
      case 'D':
        // xterm's pending column is the last one; tmux's and screen's is
        // one further.
        col_ = std::max(0, col_ - n);
        pending_ = false;
        break;
      case 'K':  // erase to the end of the row
        if (digits && n != 0) faults += "erase other than to the row's end;";
        for (int c = std::min(col_, width_ - 1); c < width_; ++c) clearCell(row_, c);
        break;
      case 'J':
        if (wrap_ == Wrap::kTmux && height_ > 0 && row_ == top_ && col_ == 0 && n != 2) {
          // tmux keeps a window erased from its first cell: its rows up to
          // the last one written go into the scrollback.
          int used = 0;
          for (int r = top_; r < static_cast<int>(cells_.size()); ++r) {
            for (const std::string& c : cells_[static_cast<std::size_t>(r)]) {
              if (!c.empty()) used = r - top_ + 1;
            }
          }
          for (int k = 0; k < used; ++k) {
            row_ = bottom();
            while (static_cast<int>(cells_.size()) <= row_) addRow();
            lineFeed();
          }
          row_ = top_;
        }
        if (n == 2 && digits) {  // all of the window; the cursor stays
          for (int r = top_; r < static_cast<int>(cells_.size()); ++r) {
            for (int c = 0; c < width_; ++c) at(r, c).clear();
          }
          break;
        }
        if (digits && n != 0) faults += "erase other than below;";
        for (int r = row_; r < static_cast<int>(cells_.size()); ++r) {
          for (int c = r == row_ ? col_ : 0; c < width_; ++c) clearCell(r, c);
        }
        if (col_ < width_) pending_ = false;
        break;
      default:
        faults += "unknown sequence;";
    }
    return j + 1;
  }

  int width_;
  const CellWidths* widths_;
  bool utf8_;
  Wrap wrap_;
  int height_;
  std::vector<std::vector<std::string>> cells_;
  int top_ = 0;     // the window's first row; the rows above are the scrollback
  int origin_ = 0;  // the row the accessors count from
  int row_ = 0;
  // The cursor's column; width_ while a wrap is pending in tmux and screen.
  int col_ = 0;
  bool pending_ = false;
  bool reverse_ = false;
  bool joining_ = false;  // a U+200D waits for a wide character to join
  int savedRow_ = -1;     // the saved cursor's row in the window, and column
  int savedCol_ = 0;
};

// One glyph of a reply as the screen must show it: its cells (a wide one
// followed by kWideRest), the byte index it starts at, and the most cells a
// terminal may give it (one more for a code point the table cannot tell).
struct ReferenceGlyph {
  std::vector<std::string> cells;
  std::size_t byte = 0;
  std::size_t most = 1;
};

// The glyphs of a reply, and whether terminals differ about its cells (a
// code point the table cannot tell, or a U+200D that may join the glyph
// before to the next).
struct ReferenceGlyphs {
  std::vector<ReferenceGlyph> glyphs;
  bool disputedWidth = false;
};

inline ReferenceGlyphs referenceGlyphs(std::string_view text, bool utf8, const CellWidths& widths) {
  ReferenceGlyphs out;
  bool joinable = false;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<std::uint8_t>(text[i]);
    std::size_t n = 1;
    char32_t c = b;
    std::string shown;
    int w = 1;
    std::size_t more = 0;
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
        if (character && widths.unknown(c)) {
          out.disputedWidth = true;
          more = 1;
        }
      } else {
        character = b >= 0x20 && b != 0x7F;
      }
      shown = character ? std::string(text.substr(i, n)) : b < 0x20 || b == 0x7F ? " " : "?";
      if (character && w == 0) {
        if (joinable) {
          ReferenceGlyph& before = out.glyphs.back();
          before.cells.front() += shown;
          before.most += more;
          if (c == 0x200D) out.disputedWidth = true;
          i += n;
          continue;
        }
        shown = "?";
        w = 1;
        character = false;  // nothing joins a mark shown as "?"
      }
    }
    ReferenceGlyph g;
    g.byte = i;
    if (b == '\t') {  // shown as ^I
      g.cells = {"^", "I"};
    } else {
      g.cells = {shown};
      if (w == 2) g.cells.push_back(kWideRest);
    }
    g.most = g.cells.size() + more;
    out.glyphs.push_back(std::move(g));
    joinable = character;
    i += n;
  }
  return out;
}

// How a reply must stand on the screen when it starts at cell `start` of
// rows of `width`, as a terminal places what is written: each glyph in the
// cells behind the one before, a glyph that does not fit the rest of a row
// at the next row's start behind blanks. Its cells from `start` on, and
// for each glyph the byte index it starts at and its cell.
struct Reference {
  std::vector<std::string> cells;
  std::vector<std::size_t> bytes;
  std::vector<std::size_t> at;
  std::size_t end = 0;  // the cell behind the last glyph
};

inline Reference referenceCells(std::string_view text, std::size_t start, std::size_t width,
                                bool utf8, const CellWidths& widths) {
  Reference ref;
  std::size_t pos = start;
  for (const ReferenceGlyph& g : referenceGlyphs(text, utf8, widths).glyphs) {
    if (pos % width + g.cells.size() > width) {
      for (; pos % width != 0; ++pos) ref.cells.push_back(" ");
    }
    ref.bytes.push_back(g.byte);
    ref.at.push_back(pos);
    ref.cells.insert(ref.cells.end(), g.cells.begin(), g.cells.end());
    pos += g.cells.size();
  }
  ref.end = pos;
  return ref;
}

// Reads a reply off `screen` from cell `start` on (counted from its
// origin), as terminals place cells (see Reference), and finds where the
// glyph at byte index `cursor` (or the end) stands. A reply whose cells
// terminals differ about may, with `addressing`, end its rows early in
// blanks by a line end; no row may then reach the last column even with
// the most cells a terminal may give its glyphs, so that no terminal wraps
// it. Cells out of the window match anything. Behind the reply,
// `trailing` cells are blank. `fault` tells what does not match, and
// `cursorCells` the cells the cursor's glyph may stand at.
struct ScreenReading {
  std::string fault;
  std::vector<std::size_t> cursorCells;
};

inline ScreenReading readReply(const ModelTerminal& screen, std::string_view text,
                               std::size_t cursor, std::size_t start, std::size_t width, bool utf8,
                               const CellWidths& widths, bool addressing, std::size_t trailing) {
  const ReferenceGlyphs ref = referenceGlyphs(text, utf8, widths);
  const std::vector<ReferenceGlyph>& glyphs = ref.glyphs;
  const bool earlyEnds = addressing && ref.disputedWidth;
  std::size_t cursorGlyph = glyphs.size();
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    if (glyphs[k].byte == cursor) cursorGlyph = k;
  }
  if (cursorGlyph == glyphs.size() && cursor != text.size()) return {"cursor inside a glyph", {}};
  auto shows = [&](std::size_t cell, const std::string& want) {
    return !screen.visible(cell) || screen.cells(cell, 1)[0] == want;
  };
  auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (!shows(k, " ")) return false;
    }
    return true;
  };
  // A search over where each glyph stands: glyph k at cell p, with `most`
  // the cells beyond their count that a terminal may give the glyphs
  // before it in p's row.
  struct State {
    std::size_t k, p, most;
    bool operator<(const State& o) const {
      return k != o.k ? k < o.k : p != o.p ? p < o.p : most < o.most;
    }
  };
  std::map<State, bool> done;
  std::vector<std::size_t> cursorCells;
  std::string fault;
  std::size_t farthest = 0;  // the most glyphs found in place
  auto search = [&](auto& self, State s) -> bool {
    if (auto it = done.find(s); it != done.end()) return it->second;
    bool ok = false;
    farthest = std::max(farthest, s.k);
    std::size_t column = s.p % width;
    std::size_t rowEnd = s.p - column + width;
    if (s.k == glyphs.size()) {
      ok = blank(s.p, s.p + trailing);
      if (ok && cursorGlyph == s.k) cursorCells.push_back(s.p);
    } else {
      const ReferenceGlyph& g = glyphs[s.k];
      std::size_t p = s.p, most = s.most;
      if (column + g.cells.size() > width) {  // the terminal takes it to the next row
        p = blank(s.p, rowEnd) ? rowEnd : std::string::npos;
        most = 0;
      }
      if (p != std::string::npos) {
        bool fits = p % width == 0 || p % width + most + g.most < width || !earlyEnds;
        bool same = fits;
        for (std::size_t i = 0; same && i < g.cells.size(); ++i) same = shows(p + i, g.cells[i]);
        std::size_t behind = p + g.cells.size();
        if (same && self(self, State{s.k + 1, behind,
                                     behind % width == 0 ? 0 : most + g.most - g.cells.size()})) {
          ok = true;
          if (cursorGlyph == s.k) cursorCells.push_back(p);
        }
      }
      // A line end the editor wrote: the rest of the row blank.
      if (earlyEnds && column > 0 && blank(s.p, rowEnd) && self(self, State{s.k, rowEnd, 0})) {
        ok = true;
      }
    }
    done[s] = ok;
    return ok;
  };
  if (!search(search, State{0, start, 0})) {
    fault = "the screen does not show the reply from glyph " + std::to_string(farthest) + " on";
  }
  std::sort(cursorCells.begin(), cursorCells.end());
  cursorCells.erase(std::unique(cursorCells.begin(), cursorCells.end()), cursorCells.end());
  return {fault, cursorCells};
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
