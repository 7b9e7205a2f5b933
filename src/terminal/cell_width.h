// How many screen cells a character takes, as a terminal shows it: 0 for a
// combining mark, 2 for a wide (East Asian, emoji) character, 1 for most.
// Pure: a table of ranges, made from the user's locale by the terminal
// console, or the built-in fallback table.
#ifndef DIRVEX_TERMINAL_CELL_WIDTH_H_
#define DIRVEX_TERMINAL_CELL_WIDTH_H_

#include <cstdint>
#include <vector>

namespace dirvex {

class CellWidths {
 public:
  struct Range {
    char32_t first;
    char32_t last;
    int width;  // 0, 2, or -1: the table cannot tell
  };

  // The built-in table: combining marks and wide characters by their
  // Unicode blocks. Enough for a terminal where no locale tells more.
  CellWidths();

  // A table of ranges in ascending order, not overlapping; code points
  // outside every range take one cell.
  explicit CellWidths(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}

  // The cells of code point `c`, 0 to 2. A character the table cannot tell
  // (one the C library does not know) takes 1, as xterm draws it; tmux
  // draws none, newer terminals may draw 2.
  int of(char32_t c) const;

  // True when the table cannot tell the cells of `c`: terminals differ.
  bool unknown(char32_t c) const;

  const std::vector<Range>& ranges() const { return ranges_; }

 private:
  std::vector<Range> ranges_;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_CELL_WIDTH_H_
