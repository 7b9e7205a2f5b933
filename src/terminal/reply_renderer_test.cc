#include "terminal/reply_renderer.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/model_terminal.h"

namespace dirvex {
namespace {

using testing::ModelTerminal;
using Wrap = ModelTerminal::Wrap;

const CellWidths& widths() {
  static const CellWidths table;
  return table;
}

// The renderer on a model terminal, the label written as the dialogue
// writes it.
struct Screen {
  Screen(const std::string& labelText, int columns, int rows, bool addressing, Wrap wrap)
      : label(labelText),
        width(columns),
        cursorAddressing(addressing),
        terminal(columns, widths(), true, wrap, rows),
        renderer(columns, rows, addressing, layout("")) {
    terminal.write(label);
    std::string out;
    renderer.start(out);
    terminal.write(out);
  }
  ReplyLayout layout(const std::string& reply) const {
    return ReplyLayout(
        label, reply,
        ReplyLayout::Options{static_cast<std::size_t>(width), true, cursorAddressing, &widths()});
  }
  // Shows `text`, the cursor at byte `cursor`; returns what was written.
  std::string update(const std::string& reply, std::size_t at) {
    std::string out;
    renderer.update(layout(reply), at, out);
    terminal.write(out);
    text = reply;
    cursor = at;
    return out;
  }
  std::string place(std::size_t at, bool holdWrap = false) {
    std::string out;
    renderer.place(at, holdWrap, out);
    terminal.write(out);
    cursor = at;
    return out;
  }
  // The screen shows the label and the reply, the cursor on its glyph.
  void expectShown() {
    auto w = static_cast<std::size_t>(width);
    if (renderer.screen().height() > 0) {
      // A window drawn anew in place: the label's first row is where the
      // renderer has it, above the window maybe.
      const ScreenTracker& at = renderer.screen();
      terminal.markOriginAbove(static_cast<int>(at.cursorRow()));
    }
    testing::ScreenReading r = testing::readReply(terminal, text, cursor, label.size(), w, true,
                                                  widths(), cursorAddressing, 8);
    EXPECT_EQ(r.fault, "") << ::testing::PrintToString(text);
    EXPECT_EQ(terminal.faults, "");
    std::size_t at = terminal.cursorCell() + (terminal.wrapPending() ? 1 : 0);
    EXPECT_NE(std::find(r.cursorCells.begin(), r.cursorCells.end(), at), r.cursorCells.end());
    EXPECT_EQ(at, renderer.screen().cell());
    EXPECT_TRUE(terminal.visible(terminal.cursorCell()));
  }
  std::string label;
  int width;
  bool cursorAddressing;
  ModelTerminal terminal;
  ReplyRenderer renderer;
  std::string text;
  std::size_t cursor = 0;
};

// The printable bytes in `out`, escape sequences left out.
std::size_t printable(const std::string& out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      ++i;
      if (i < out.size() && out[i] == '[') {
        while (i + 1 < out.size() && !(out[i + 1] >= 0x40 && out[i + 1] <= 0x7E)) ++i;
        ++i;
      }
      continue;
    }
    if (static_cast<unsigned char>(out[i]) >= 0x20) ++n;
  }
  return n;
}

// Only the glyphs from the first that changed are written again.
TEST(ReplyRenderer, DrawsWhatChanged) {
  struct Row {
    const char* what;
    int width;
    std::string label, before, after;
    std::size_t cursor;
    std::size_t written;  // printable bytes at most
  };
  const Row rows[] = {
      {"an insert", 80, "> ", "abcdef", "abXcdef", 3, 5},
      {"a delete at the end", 80, "> ", "abcdef", "abcde", 5, 0},
      {"a delete across the wrap", 5, ">>", "abcdefgh", "abdefgh", 2, 5},
      {"a wide character pushed to the next row", 6, ">>", "ab\xE6\x97\xA5", "abc\xE6\x97\xA5", 3,
       5},
      {"nothing changed", 10, ">", "abc", "abc", 1, 0},
  };
  for (Wrap wrap : {Wrap::kXterm, Wrap::kTmux, Wrap::kScreen}) {
    for (const Row& row : rows) {
      Screen s(row.label, row.width, 0, true, wrap);
      s.update(row.before, row.before.size());
      s.expectShown();
      std::string out = s.update(row.after, row.cursor);
      EXPECT_LE(printable(out), row.written) << row.what << ": " << ::testing::PrintToString(out);
      s.expectShown();
    }
  }
}

// A reply taller than the window: the window is drawn anew in place to
// show its other rows, up and down, and none of its rows scrolls into the
// scrollback until it ends; then it scrolls there once, as it stands.
TEST(ReplyRenderer, ATallReplyIsDrawnInTheWindowInPlace) {
  for (Wrap wrap : {Wrap::kXterm, Wrap::kTmux, Wrap::kScreen}) {
    Screen s(">>>>", 10, 3, true, wrap);
    std::string text;
    for (int i = 0; i < 46; ++i) text += static_cast<char>('a' + i % 26);
    s.update(text, text.size());
    s.expectShown();
    EXPECT_EQ(s.terminal.scrolled, 0);
    EXPECT_EQ(s.place(0).find("\x1bM"), std::string::npos);
    s.expectShown();
    s.update("X" + text, 1);
    s.expectShown();
    s.place(s.text.size());
    s.expectShown();
    EXPECT_EQ(s.terminal.scrolled, 0);
    std::string out;
    s.renderer.finish(s.text.size(), out);
    s.terminal.write(out);
    EXPECT_EQ(s.terminal.scrolled, 3);
    for (std::size_t r = 0; r < 6; ++r) {
      EXPECT_EQ(s.terminal.rowText(static_cast<int>(r)), (">>>>" + s.text).substr(10 * r, 10));
    }
  }
}

// The end of a reply that fills its row: the cursor waits in the wrap only
// when asked to, for the line end that follows.
TEST(ReplyRenderer, TheCursorWaitsInTheWrapOnlyAtTheEnd) {
  for (Wrap wrap : {Wrap::kXterm, Wrap::kTmux, Wrap::kScreen}) {
    Screen s(">>>>", 10, 0, true, wrap);
    s.update("abcdef", 6);
    EXPECT_FALSE(s.terminal.wrapPending());
    s.expectShown();
    s.place(0);
    s.place(6, true);
    EXPECT_TRUE(s.terminal.wrapPending());
    EXPECT_TRUE(s.renderer.screen().wrapPending());
    s.expectShown();
  }
}

TEST(ReplyRenderer, EraseLeavesTheLabel) {
  for (bool addressing : {true, false}) {
    Screen s("name: ", addressing ? 10 : 80, 0, addressing, Wrap::kXterm);
    s.update("abcdefghij", 10);
    s.place(2);
    std::string out;
    s.renderer.erase(s.layout(""), out);
    s.terminal.write(out);
    s.text.clear();
    s.cursor = 0;
    s.expectShown();
    EXPECT_EQ(s.terminal.cursorCell(), 6U);
  }
}

// A dumb terminal: forward by writing again, back by backspaces in a row,
// over a row start on a fresh line; never an escape sequence.
TEST(ReplyRenderer, ADumbTerminalGetsNoEscapes) {
  Screen s(">>>>", 10, 0, false, Wrap::kXterm);
  std::string all = s.update("abcdefghijkl", 12);
  all += s.place(10);
  all += s.update("abcdefghijXkl", 11);
  all += s.place(2);
  EXPECT_EQ(all.find('\x1b'), std::string::npos);
  s.terminal.markOriginAbove(0);
  EXPECT_EQ(s.terminal.text(0, 10), ">>>>abcde");
  EXPECT_EQ(s.terminal.cursorCell(), 6U);
}

}  // namespace
}  // namespace dirvex
