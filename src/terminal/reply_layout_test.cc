/*
 * Checks how label and reply bytes become placed glyphs, and how byte positions map to cells,
 * neighbouring glyphs and words. The layouts are built with a small fixed width table, so the
 * expected cells don't hang on the built-in one. The first test turns each layout into a string
 * and compares it with a table of cases; the second asks one layout for its positions directly.
 */
#include "terminal/reply_layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

const CellWidths& widths() {
  // Static because layout() passes its address on in the options. The entry with -1 is the
  // character whose width counts as disputed; the entry with 0 for U+200D lets a joiner attach to
  // the glyph before it.
  static const CellWidths table({{0x0300, 0x036F, 0},
                                 {0x200D, 0x200D, 0},
                                 {0x4E00, 0x9FFF, 2},
                                 {0x1F468, 0x1F469, 2},
                                 {0x1FAE8, 0x1FAE8, -1}});
  return table;
}

ReplyLayout layout(const std::string& label, const std::string& text, std::size_t width,
                   bool utf8 = true, bool addressing = true) {
  return ReplyLayout(label, text, ReplyLayout::Options{width, utf8, addressing, &widths()});
}

// Each reply glyph as "cell:shown", a "|" before one that starts a row of
// the reply's own.
std::string placed(const ReplyLayout& l) {
  std::string out;
  // Label glyphs are left out, so the label shows only in how far it shifts the reply's cells.
  for (std::size_t k = l.labelGlyphs(); k < l.glyphs().size(); ++k) {
    const Glyph& g = l.glyphs()[k];
    if (!out.empty()) out += ' ';
    // Padding isn't printed: it shows as a gap in the cells, as when a wide glyph after "3:d"
    // lands at 5 in a width of 5.
    out += (g.breaks ? "|" : "") + std::to_string(g.cell) + ":" + g.shown;
  }
  return out;
}

TEST(ReplyLayout, GlyphsAndTheirCells) {
  struct Row {
    const char* what;
    std::string label;
    std::string text;
    std::size_t width;
    bool utf8;
    bool addressing;
    std::string placed;
  };
  const std::string han = "\xE6\x97\xA5", man = "\xF0\x9F\x91\xA8", zwj = "\xE2\x80\x8D",
                    woman = "\xF0\x9F\x91\xA9", unknown = "\xF0\x9F\xAB\xA8";
  const Row rows[] = {
      {"behind the label", "ab", "xy", 10, true, true, "2:x 3:y"},
      {"across the wrap", "abcd", "efgh", 5, true, true, "4:e 5:f 6:g 7:h"},
      {"a wide character takes two cells", "", "a" + han + "b", 10, true, true,
       "0:a 1:" + han + " 3:b"},
      {"and goes to the next row behind a blank", "abc", "d" + han, 5, true, true, "3:d 5:" + han},
      {"a combining mark joins the glyph before", "", "e\xCC\x81x", 10, true, true,
       "0:e\xCC\x81 1:x"},
      {"a mark with nothing before it is a glyph", "", "\xCC\x81", 10, true, true, "0:?"},
      {"an ill-formed byte is a glyph of its own", "", "\xE9\x41", 10, true, true, "0:? 1:A"},
      {"on an 8-bit terminal every byte", "", "\xE9\x85", 10, false, true, "0:\xE9 1:?"},
      {"a Tab is ^I in reverse video", "", "a\tb", 10, true, true, "0:a 1:\x1b[7m^I\x1b[27m 3:b"},
      {"plain on a dumb terminal", "", "\tb", 10, true, false, "0:^I 2:b"},
      {"and goes to the next row", "abcd", "\t", 5, true, true, "5:\x1b[7m^I\x1b[27m"},
      {"other control bytes show as a blank", "", "\x01", 10, true, true, "0: "},
      // Cells in dispute: rows of the reply's own, each ending before the
      // last column with the most cells a terminal may give.
      {"a character the table cannot tell", "abcdef", "g" + unknown + "h", 10, true, true,
       "6:g 7:" + unknown + " |10:h"},
      {"joined emoji", "abcde", "e" + man + zwj + woman, 10, true, true,
       "5:e 6:" + man + zwj + " |10:" + woman},
      {"no own rows on a dumb terminal", "abcdef", "g" + unknown + "h", 10, true, false,
       "6:g 7:" + unknown + " 8:h"},
  };
  for (const Row& row : rows) {
    // For the disputed case at width 10, "g" takes cell 6 and the unknown character cell 7, with
    // one more cell possible. For "h", column 8 + 1 disputed + 1 of its own reaches 10, so it
    // breaks to cell 10.
    EXPECT_EQ(placed(layout(row.label, row.text, row.width, row.utf8, row.addressing)), row.placed)
        << row.what;
  }
}

TEST(ReplyLayout, MovesByGlyphsAndWords) {
  const std::string text = "ab \xE6\x97\xA5/cd";  // glyphs at 0 1 2 3 6 7 8
  ReplyLayout l = layout(">", text, 80);
  EXPECT_EQ(l.endCell(), 1U + 8);
  // The wide character holds cells 3 and 4 of the text, so the slash at byte 6 is in its cell 5,
  // behind one label cell.
  EXPECT_EQ(l.cellOfByte(6), 1U + 5);
  EXPECT_EQ(l.nextGlyph(3), 6U);
  EXPECT_EQ(l.previousGlyph(6), 3U);
  EXPECT_EQ(l.previousGlyph(0), 0U);
  EXPECT_EQ(l.nextGlyph(8), text.size());
  EXPECT_EQ(l.boundaryFrom(4), 6U);  // inside a character: the next boundary
  // It captures nothing, so it converts to the plain function pointer the word moves take.
  auto blankOrSlash = [](std::uint8_t b) { return b == ' ' || b == '/'; };
  EXPECT_EQ(l.wordStart(text.size(), blankOrSlash), 7U);
  // The slash just before byte 7 is skipped first, then the wide character, up to the blank.
  EXPECT_EQ(l.wordStart(7, blankOrSlash), 3U);
  EXPECT_EQ(l.wordEnd(0, blankOrSlash), 2U);
  EXPECT_EQ(l.wordEnd(2, blankOrSlash), 6U);
  EXPECT_FALSE(l.holdsDisputedWidth());
  EXPECT_TRUE(layout("", "\xF0\x9F\xAB\xA8", 80).holdsDisputedWidth());
}

}  // namespace
}  // namespace dirvex
