#include "terminal/line_editor.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/model_terminal.h"

namespace dirvex {
namespace {

using Code = TerminalKey::Code;
using testing::cursorCell;
using testing::ModelTerminal;
using testing::referenceCells;
using Wrap = ModelTerminal::Wrap;

TerminalKey byte(char c) { return TerminalKey{Code::kByte, static_cast<std::uint8_t>(c)}; }
TerminalKey key(Code c) { return TerminalKey{c, 0}; }
// The third field marks the byte as part of a paste. The same '\r' that ends the reply when it
// comes from byte() is dropped when it comes from here, as APasteIsText checks.
TerminalKey pasted(char c) { return TerminalKey{Code::kByte, static_cast<std::uint8_t>(c), true}; }

// The terminals whose deferred wrap differs.
constexpr Wrap kWraps[] = {Wrap::kXterm, Wrap::kTmux, Wrap::kScreen};

const char* wrapName(Wrap wrap) {
  return wrap == Wrap::kXterm ? "xterm" : wrap == Wrap::kTmux ? "tmux" : "screen";
}

// One table serves both the editor and the model, so a difference on the screen is never just a
// disagreement about widths. It is static because the editors are given its address and must not
// outlive it.
const CellWidths& widths() {
  static const CellWidths table;
  return table;
}

// The editor on a model terminal, after a label of `startColumn` cells.
// With a window of `height` rows, the label starts `rowsAbove` rows below
// the window's first row.
struct Session {
  Session(int columns, int startColumn, std::size_t maxLength = 255, bool isUtf8 = true,
          bool addressing = true, Wrap wrap = Wrap::kXterm, int height = 0, int rowsAbove = 0)
      : screen(columns, widths(), isUtf8, wrap, height),
        editor(LineEditor::Options{std::string(static_cast<std::size_t>(startColumn), '>'), columns,
                                   maxLength, isUtf8, addressing, &widths(), height}),
        width(columns),
        start(static_cast<std::size_t>(startColumn)),
        utf8(isUtf8),
        cursorAddressing(addressing),
        rows(height) {
    for (int r = 0; r < rowsAbove; ++r) screen.write("earlier output\r\n");
    screen.markOrigin();
    labelRow = screen.cursorRowIndex();
    screen.write(std::string(start, '>'));
    screen.write(editor.start());
  }
  // A key, `gapMs` after the one before.
  void press(const TerminalKey& k, long gapMs = 20) {
    now += gapMs;
    std::string before = editor.text();
    std::string out = editor.apply(k, now);
    last = ::testing::PrintToString(before) + " key " + std::to_string(int(k.code)) + "/" +
           std::to_string(k.byte) + " -> " + ::testing::PrintToString(out);
    if (out.find('\x1b') != std::string::npos) escapes = true;
    screen.write(out);
  }
  void type(const std::string& s) {
    for (char c : s) press(byte(c));
  }
  // What the screen shows from the reply's start, blanks behind it cut off.
  std::string shown() const { return screen.text(start, 400); }
  // Once the reply has ended, the scrollback and the window hold the label
  // and the reply once, as they stand, from the label's row on, the cursor
  // in their last row; the rows above are as they were.
  void expectHeldOnce() {
    auto w = static_cast<std::size_t>(width);
    std::vector<std::string> cells(start, ">");
    for (const std::string& c : referenceCells(editor.text(), start, w, utf8, widths()).cells) {
      cells.push_back(c);
    }
    std::vector<std::string> want;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k % w == 0) want.emplace_back();
      if (cells[k] != testing::kWideRest) want.back() += cells[k];
    }
    for (std::string& row : want) row.erase(row.find_last_not_of(' ') + 1);
    std::vector<std::string> have;
    for (std::size_t r = 0; r < want.size(); ++r) {
      have.push_back(screen.rowText(labelRow + static_cast<int>(r)));
    }
    EXPECT_EQ(have, want);
    EXPECT_EQ(screen.cursorRowIndex(), labelRow + static_cast<int>(want.size()) - 1);
    for (int r = 0; r < labelRow; ++r) EXPECT_EQ(screen.rowText(r), "earlier output");
  }
  // The window shows the reply from its start cell, blank behind it, and
  // the cursor stands in the window where the editor has it, on a glyph
  // boundary, and not in the deferred wrap while the reply is edited.
  void expectConsistent() {
    auto w = static_cast<std::size_t>(width);
    if (rows > 0) {
      // A reply taller than the window is drawn in it in place: the label's
      // first row is where the editor has it, above the window maybe.
      std::size_t cell = editor.terminalCell() - (editor.terminalWrapPending() ? 1 : 0);
      screen.markOriginAbove(static_cast<int>(cell / w));
    }
    testing::ScreenReading reading = testing::readReply(
        screen, editor.text(), editor.cursor(), start, w, utf8, widths(), cursorAddressing, 12);
    EXPECT_EQ(reading.fault, "") << ::testing::PrintToString(editor.text());
    EXPECT_EQ(screen.faults, "");
    EXPECT_EQ(screen.modes, "");
    std::size_t terminal = screen.cursorCell() + (screen.wrapPending() ? 1 : 0);
    EXPECT_NE(std::find(reading.cursorCells.begin(), reading.cursorCells.end(), terminal),
              reading.cursorCells.end())
        << "the cursor is not on its glyph";
    EXPECT_EQ(screen.wrapPending(), editor.terminalWrapPending());
    EXPECT_EQ(terminal, editor.terminalCell());
    EXPECT_TRUE(screen.visible(screen.cursorCell()));
    if (editor.state() == LineEditor::State::kEditing) {
      EXPECT_FALSE(screen.wrapPending()) << "the cursor waits in the deferred wrap";
    }
  }
  ModelTerminal screen;
  LineEditor editor;
  int width;
  std::size_t start;
  bool utf8;
  bool cursorAddressing;
  int rows;          // of the window; 0: as many as are written
  int labelRow = 0;  // where the label starts, among the scrollback's and the window's rows
  bool escapes = false;
  long now = 0;
  std::string last;
};

TEST(LineEditor, TypingAndEditing) {
  Session s(80, 5);
  s.type("qmodm.fon");
  // Five steps back from the end of nine characters leave the cursor at 4, behind "qmod", where
  // the missing 'e' belongs.
  for (int i = 0; i < 5; ++i) s.press(key(Code::kLeft));
  s.press(byte('e'));  // qmodem.fon
  s.press(key(Code::kEnd));
  s.press(byte(0x7F));  // qmodem.fo
  s.press(byte('n'));
  s.press(key(Code::kHome));
  s.press(key(Code::kDelete));  // modem.fon
  s.press(byte('Q'));
  s.expectConsistent();
  EXPECT_EQ(s.editor.text(), "Qmodem.fon");
  s.press(byte('\r'));
  EXPECT_EQ(s.editor.state(), LineEditor::State::kDone);
  // The cursor stood at 1, behind the 'Q', when Enter came. Enter has to take it to the end, or
  // output that follows would overwrite the reply.
  EXPECT_EQ(s.editor.cursor(), s.editor.text().size());
}

TEST(LineEditor, EscClears) {
  Session s(80, 3);
  s.type("abc");
  s.press(key(Code::kLeft));
  s.press(key(Code::kEsc));
  EXPECT_EQ(s.editor.text(), "");
  s.expectConsistent();
}

// A Tab is what the reply holds: one character, seen as ^I in two cells,
// in reverse video where the terminal has escape sequences.
TEST(LineEditor, ATabShowsAsCaretI) {
  for (bool addressing : {true, false}) {
    Session s(80, 3, 255, true, addressing);
    s.type("NEW\t");
    EXPECT_EQ(s.shown(), "NEW^I");
    EXPECT_EQ(s.screen.reverseCells, addressing ? 2 : 0);
    s.press(key(Code::kLeft));
    s.press(byte('X'));
    s.expectConsistent();
    EXPECT_EQ(s.editor.text(), "NEWX\t");
    EXPECT_EQ(s.shown(), "NEWX^I");
  }
}

TEST(LineEditor, TheKeyPastTheLimitBeeps) {
  Session s(80, 0, 255);
  // Exactly 255 bytes fit without a bell; the 256th is the first to be refused, and it leaves the
  // text as it was.
  s.type(std::string(255, 'a'));
  EXPECT_EQ(s.screen.bells, 0);
  s.press(byte('b'));
  EXPECT_EQ(s.screen.bells, 1);
  EXPECT_TRUE(s.editor.refused());
  EXPECT_EQ(s.editor.text(), std::string(255, 'a'));
  s.expectConsistent();
  // refused() speaks of the latest key only, so a cursor key that is taken resets it although the
  // reply is still full.
  s.press(key(Code::kLeft));
  EXPECT_FALSE(s.editor.refused());
}

TEST(LineEditor, SequencesAndControlKeysAreNeverText) {
  Session s(80, 0);
  // Ctrl-A moves the cursor, yet none of these keys may leave a byte in the reply. The "x" typed
  // afterwards shows that they did not swallow the next key either.
  for (const TerminalKey& k : {key(Code::kOther), key(Code::kUp), key(Code::kPageDown),
                               key(Code::kInsert), byte('\x01'), byte('\x07'), byte('\x1a')}) {
    s.press(k);
  }
  s.type("x");
  EXPECT_EQ(s.editor.text(), "x");
}

TEST(LineEditor, TheKeypadGivesItsCharacters) {
  Session s(80, 0);
  s.type("a");
  for (char c : std::string("0123456789*+,-./="))
    s.press(TerminalKey{Code::kKeypad, std::uint8_t(c)});
  s.press(key(Code::kMouse));
  s.press(key(Code::kFocus));
  EXPECT_EQ(s.editor.text(), "a0123456789*+,-./=");
  s.expectConsistent();
  s.press(TerminalKey{Code::kKeypad, '\r'});
  EXPECT_EQ(s.editor.state(), LineEditor::State::kDone);
}

TEST(LineEditor, CtrlCBreaksOffBehindTheText) {
  Session s(80, 10);
  s.type("abcdef");
  s.press(key(Code::kHome));
  s.press(byte('\x03'));
  EXPECT_EQ(s.editor.state(), LineEditor::State::kBreak);
  // The label takes 10 cells and the text 6, so the cursor has to go from cell 10, where Home put
  // it, to cell 16. What is printed next then leaves the text readable.
  EXPECT_EQ(s.screen.cursorCell(), 16);
}

TEST(LineEditor, Utf8CharactersAreEditedWhole) {
  Session s(80, 2);
  s.type("caf\xC3\xA9");
  s.expectConsistent();
  s.press(byte(0x7F));
  EXPECT_EQ(s.editor.text(), "caf");
  s.type("\xE2\x82\xAC!");  // the euro sign
  // Two steps pass the '!' and the euro sign, although together they are four bytes. The 'x'
  // therefore lands directly behind "caf" and not inside the character.
  s.press(key(Code::kLeft));
  s.press(key(Code::kLeft));
  s.press(byte('x'));
  EXPECT_EQ(s.editor.text(), "cafx\xE2\x82\xAC!");
  s.expectConsistent();
  // A byte that leads no character, and a lead byte cut short, are bytes of their own.
  s.type("\xE9z");
  EXPECT_EQ(s.editor.text(), "cafx\xE9z\xE2\x82\xAC!");
  s.expectConsistent();
}

TEST(LineEditor, EditingAcrossTheWrap) {
  Session s(10, 5);
  s.type("abcdefghijklmnop");  // 5 + 16 cells: wraps twice
  s.expectConsistent();
  // Twelve steps back from 16 leave the cursor at 4, two rows above the end. Backspace then takes
  // the 'd' and 'X' fills its place, so the rows below are first pulled back and then pushed on
  // again.
  for (int i = 0; i < 12; ++i) s.press(key(Code::kLeft));
  s.press(byte(0x7F));
  s.press(byte('X'));
  s.expectConsistent();
  s.press(key(Code::kEnd));
  s.type("qrstuvw");
  s.press(key(Code::kHome));
  s.press(key(Code::kDelete));
  s.expectConsistent();
  EXPECT_EQ(s.editor.text(), "bcXefghijklmnopqrstuvw");
}

// A table case: keys typed at a label of `start` cells on a terminal of
// `width`, and the reply and screen they give.
struct Case {
  // The text and the screen are given apart because they can differ: a byte that forms no
  // character is shown as '?', and a wide character that does not fit a row leaves a blank in
  // front of it. The screen is compared only when there is no window height.
  const char* what;
  int width;
  int start;
  std::vector<TerminalKey> keys;
  std::string text;
  std::string screen;
};

std::vector<TerminalKey> typed(const std::string& s) {
  std::vector<TerminalKey> keys;
  for (char c : s) keys.push_back(byte(c));
  return keys;
}

// Takes the left side by value and appends to it, so pieces of typing and special keys can be
// chained into one list while the operands stay unchanged.
std::vector<TerminalKey> operator+(std::vector<TerminalKey> a, const std::vector<TerminalKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<TerminalKey> times(int n, const TerminalKey& k) {
  return std::vector<TerminalKey>(static_cast<std::size_t>(n), k);
}

// The failures of the running test so far.
int failures() {
  // A passing EXPECT adds no part to the result, and nothing here uses SUCCEED or a skip, so the
  // number of parts is the number of failures.
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Plays `c` on each terminal whose wrap differs (one, without cursor
// addressing), in a window of `height` rows.
void play(const Case& c, bool addressing = true, int height = 0, int rowsAbove = 0) {
  for (Wrap wrap : kWraps) {
    SCOPED_TRACE(wrapName(wrap));
    Session s(c.width, c.start, 255, true, addressing, wrap, height, rowsAbove);
    int before = failures();
    for (const TerminalKey& k : c.keys) {
      s.press(k);
      s.expectConsistent();
      if (failures() > before) {
        ADD_FAILURE() << c.what << ": " << s.last;
        return;
      }
    }
    EXPECT_EQ(s.editor.text(), c.text) << c.what;
    if (height > 0 && s.editor.state() != LineEditor::State::kEditing) s.expectHeldOnce();
    if (height == 0) {
      EXPECT_EQ(s.shown(), c.screen) << c.what;
    }
    if (!addressing) {
      EXPECT_FALSE(s.escapes) << c.what;
      return;
    }
  }
}

const std::vector<Case>& cellCases() {
  static const std::vector<Case> cases = {
      {"wide characters take two cells", 80, 10,
       typed("a\xE6\x97\xA5\xE6\x9C\xAC"
             "b") +
           times(3, key(Code::kLeft)) + typed("X"),
       "aX\xE6\x97\xA5\xE6\x9C\xAC"
       "b",
       "aX\xE6\x97\xA5\xE6\x9C\xAC"
       "b"},
      {"an emoji takes two cells", 80, 10,
       typed("\xF0\x9F\x98\x80x") + times(2, key(Code::kLeft)) + typed("Y"), "Y\xF0\x9F\x98\x80x",
       "Y\xF0\x9F\x98\x80x"},
      {"a wide character that does not fit the row goes to the next", 10, 7,
       typed("ab\xE6\x97\xA5z"), "ab\xE6\x97\xA5z", "ab \xE6\x97\xA5z"},
      {"and comes back when it fits", 10, 7,
       typed("ab\xE6\x97\xA5z") + times(2, key(Code::kLeft)) + typed("\x7f"), "a\xE6\x97\xA5z",
       "a\xE6\x97\xA5z"},
      {"deleting in front of a wide character at the wrap", 10, 6,
       typed("abc\xE6\x97\xA5\xE6\x97\xA5") + times(3, key(Code::kLeft)) + typed("\x7f"),
       "ac\xE6\x97\xA5\xE6\x97\xA5", "ac\xE6\x97\xA5\xE6\x97\xA5"},
      {"a combining mark joins the glyph before", 80, 3,
       typed("ae\xCC\x81") + typed("x") + times(1, key(Code::kLeft)) + typed("\x7f"), "ax", "ax"},
      {"a combining mark at the start is a glyph of its own", 80, 3,
       typed("\xCC\x81"
             "a"),
       "\xCC\x81"
       "a",
       "?a"},
      {"an overlong form is three bytes", 80, 3,
       typed("a\xE0\x80\xAF"
             "b") +
           times(1, key(Code::kLeft)) + typed("\x7f"),
       "a\xE0\x80"
       "b",
       "a??b"},
      {"a surrogate is three bytes", 80, 3, typed("\xED\xA0\x80"), "\xED\xA0\x80", "???"},
      {"past U+10FFFF is four bytes", 80, 3, typed("\xF4\x90\x80\x80"), "\xF4\x90\x80\x80", "????"},
      {"the highest code points are characters", 80, 3,
       typed("\xF4\x8F\xBF\xBD\xED\x9F\xBF\xE0\xA0\x80"),
       "\xF4\x8F\xBF\xBD\xED\x9F\xBF\xE0\xA0\x80", "\xF4\x8F\xBF\xBD\xED\x9F\xBF\xE0\xA0\x80"},
      {"a Tab is one character of two cells", 80, 3,
       typed("a\tb") + times(2, key(Code::kLeft)) + typed("X") + times(1, key(Code::kRight)) +
           typed("Y"),
       "aX\tYb", "aX^IYb"},
      {"Delete and Backspace take a Tab whole", 80, 3,
       typed("a\t\tb") + times(3, key(Code::kLeft)) + typed("\x04") + times(1, key(Code::kEnd)) +
           typed("\x7f\x7f"),
       "a", "a"},
      {"a Tab that does not fit the row goes to the next", 10, 7,
       typed("ab\tc") + times(2, key(Code::kLeft)) + typed("\x7f"), "a\tc", "a^Ic"},
      {"a Tab across the wrap", 10, 4,
       typed("abcde\t") + times(1, key(Code::kHome)) + typed("\x04"), "bcde\t", "bcde^I"},
      // Joined emoji: the reply gets rows of the editor's own, each ending a
      // column or more before the last, whatever cells a terminal gives them.
      {"emoji joined by U+200D near a row's end", 10, 4,
       typed("abc\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
             "d") +
           times(1, key(Code::kHome)) + typed("X") + times(1, key(Code::kEnd)) + typed("\x7f"),
       "Xabc\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
       "Xabc  \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
      {"a reply that fills its row exactly", 10, 4,
       typed("abcdef") + times(6, key(Code::kLeft)) + typed("\r"), "abcdef", "abcdef"},
      {"editing across an exactly filled row", 10, 4,
       typed("abcdef") + times(1, key(Code::kLeft)) + times(1, key(Code::kEnd)) + typed("gh") +
           times(3, key(Code::kLeft)) + typed("\x7f\x7f"),
       "abcfgh", "abcfgh"},
      {"a label that fills its row", 10, 10,
       typed("ab") + times(2, key(Code::kLeft)) +
           typed("\x7f"
                 "c\x7f\x7f\r"),
       "ab", "ab"},
      {"Esc clears, and what follows is keys of their own", 80, 5,
       typed("abc") + times(1, key(Code::kEsc)) + typed("[DX"), "[DX", "[DX"},
      {"a sequence after Esc restores nothing", 80, 5,
       typed("abc") + times(1, key(Code::kEsc)) + typed("d") + times(1, key(Code::kOther)), "d",
       "d"},
      // A write that ends in the last column: tmux and screen count the
      // next move from one column further than xterm does.
      {"a full row at 80 columns, Home, a key", 80, 44,
       typed("abcdefghijklmnopqrstuvwxyz0123456789") + times(1, key(Code::kHome)) + typed("Z"),
       "Zabcdefghijklmnopqrstuvwxyz0123456789", "Zabcdefghijklmnopqrstuvwxyz0123456789"},
      {"a row filled by an insert at 50 columns", 50, 44,
       typed("abcde") + times(1, key(Code::kHome)) + typed("XY"), "XYabcde", "XYabcde"},
      {"a row filled at 3 columns, Home, two keys", 3, 0,
       typed("ab") + times(1, key(Code::kHome)) + typed("ZY"), "ZYab", "ZYab"},
      {"a row filled at 10 columns, two keys in it", 10, 4,
       typed("abcde") + times(2, key(Code::kLeft)) + typed("ZY"), "abcZYde", "abcZYde"},
      {"two full rows, Home: screen keeps the column across cursor-up", 10, 4,
       typed("abcdefghijklmnop") + times(1, key(Code::kHome)) + typed("X"), "Xabcdefghijklmnop",
       "Xabcdefghijklmnop"},
      {"a full row at 63 columns, Backspace at the start", 63, 44,
       typed("abcdefghijklmnopqrs") + times(1, key(Code::kHome)) + times(1, key(Code::kRight)) +
           typed("\x7f") + typed("Q"),
       "Qbcdefghijklmnopqrs", "Qbcdefghijklmnopqrs"},
      {"wide characters that fill the row", 10, 6,
       typed("\xE6\x97\xA5\xE6\x9C\xAC") + times(1, key(Code::kHome)) + typed("x"),
       "x\xE6\x97\xA5\xE6\x9C\xAC", "x\xE6\x97\xA5 \xE6\x9C\xAC"},
      {"a wide character pushed to the next row, then Home", 10, 7,
       typed("ab\xE6\x97\xA5") + times(1, key(Code::kHome)) + typed("\x04x"), "xb\xE6\x97\xA5",
       "xb \xE6\x97\xA5"},
      {"the end of a full row, and Enter", 10, 4,
       typed("abcdef") + times(1, key(Code::kHome)) + times(1, key(Code::kEnd)) + typed("\r"),
       "abcdef", "abcdef"},
  };
  return cases;
}

TEST(LineEditor, CellsAsTheTerminalHasThem) {
  for (const Case& c : cellCases()) {
    SCOPED_TRACE(c.what);
    play(c);
  }
}

TEST(LineEditor, AFullRowKeepsTheCursorInTheDeferredWrap) {
  // Enter behind a reply that ends at the last column: the cursor waits in
  // the wrap, so the line end that follows gives no empty line.
  for (Wrap wrap : kWraps) {
    // The reply's length is chosen so that label and reply always end at cell 20, the end of the
    // second row. With a label of 20 cells the reply is empty, and Enter must bring the cursor
    // back into the wrap that start() took it out of.
    for (int start : {4, 10, 20}) {
      Session s(10, start, 255, true, true, wrap);
      s.type(std::string(static_cast<std::size_t>(20 - start), 'x'));
      s.press(key(Code::kHome));
      s.press(byte('\r'));
      EXPECT_TRUE(s.screen.wrapPending()) << start;
      s.screen.write("\r\nnext");
      // From the wrap the line end goes to the third row, which begins at cell 20. Had the cursor
      // already moved on to that row, "next" would begin at cell 30 with an empty line before it.
      EXPECT_EQ(s.screen.cells(20, 4), (std::vector<std::string>{"n", "e", "x", "t"}))
          << wrapName(wrap) << " " << start;
      EXPECT_EQ(s.screen.faults, "");
    }
  }
}

TEST(LineEditor, WithoutCursorAddressingOnlyBackspacesAndReprinting) {
  // The length in bytes stands in for cells. In this table it is never the smaller of the two, as
  // a two-cell character has three or four bytes, so the test below errs only towards leaving a
  // case out.
  for (const Case& c : cellCases()) {
    // The wrap of a dumb terminal is not known.
    if (c.width < 80 || static_cast<std::size_t>(c.start) + c.text.size() >= 80) continue;
    SCOPED_TRACE(c.what);
    play(c, false);
  }
  // At 200 columns nothing wraps, so plain backspaces reach every part of the reply. Backspace
  // takes the 'c', Ctrl-K cuts "def", and 'X' goes in front of the "ab" that is left.
  Session s(200, 5, 255, true, false);
  s.type("abcdef");
  for (int i = 0; i < 3; ++i) s.press(key(Code::kLeft));
  s.press(byte(0x7F));
  s.press(byte('\x0b'));  // Ctrl-K
  s.press(key(Code::kHome));
  s.press(byte('X'));
  s.expectConsistent();
  EXPECT_EQ(s.editor.text(), "Xab");
  EXPECT_FALSE(s.escapes);
}

TEST(LineEditor, RedrawShowsTheReplyOnAFreshLine) {
  for (bool addressing : {true, false}) {
    LineEditor editor(LineEditor::Options{"name: ", 20, 255, true, addressing, &widths()});
    // Without addressing the model is 400 columns wide, so the whole reply stays on one row there
    // and cells are simply distances from the label.
    ModelTerminal screen(addressing ? 20 : 400, widths());
    screen.write("name: ");
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz")) screen.write(editor.apply(byte(c)));
    for (int i = 0; i < 5; ++i) screen.write(editor.apply(key(Code::kLeft)));
    std::string out = addressing ? editor.resize(12) : editor.redraw();
    // The output goes to an empty screen, so it has to draw the label and the whole reply by
    // itself and cannot lean on anything drawn earlier.
    ModelTerminal fresh(addressing ? 12 : 400, widths());
    fresh.write(out.substr(2));  // behind the line end
    EXPECT_EQ(out.substr(0, 2), "\r\n");
    testing::Reference ref = referenceCells("name: abcdefghijklmnopqrstuvwxyz", 0,
                                            addressing ? 12 : 400, true, widths());
    EXPECT_EQ(fresh.cells(0, ref.cells.size()), ref.cells);
    // Six cells of label and 26 - 5 = 21 letters before the cursor make cell 27. At 12 columns
    // that is the fourth column of the third row.
    EXPECT_EQ(fresh.cursorCell(), 6 + 21U);
    EXPECT_EQ(fresh.faults, "");
    // One more key shows that the editor went on counting from the new drawing: the '+' belongs
    // between 'u' and 'v'.
    fresh.write(editor.apply(byte('+')));
    EXPECT_EQ(editor.text(), "abcdefghijklmnopqrstu+vwxyz");
  }
}

TEST(LineEditor, RandomEditsKeepTheScreenInStep) {
  const TerminalKey keys[] = {byte('a'),
                              byte('b'),
                              byte('/'),
                              byte(' '),
                              byte('\t'),
                              byte('\x7f'),
                              byte('\x04'),
                              byte('\x0b'),
                              byte('\x01'),
                              byte('\x05'),
                              byte('\x17'),
                              key(Code::kLeft),
                              key(Code::kRight),
                              key(Code::kHome),
                              key(Code::kEnd),
                              key(Code::kDelete),
                              key(Code::kWordLeft),
                              key(Code::kWordRight),
                              key(Code::kDeleteWordBack),
                              key(Code::kPasteStart),
                              key(Code::kPasteEnd),
                              pasted('p'),
                              pasted('\r'),
                              byte('\xE9'),
                              byte('\xC3'),
                              byte('\xA9'),
                              byte('\xE6'),
                              byte('\x97'),
                              byte('\xCC'),
                              byte('\x81')};
  for (Wrap wrap : kWraps) {
    for (int height : {0, 3, 1}) {
      for (int width : {7, 10, 13}) {
        for (int start : {0, 3, width - 1, width}) {
          std::mt19937 random(static_cast<unsigned>(width * 100 + start));
          Session s(width, start, 40, true, true, wrap, height, height > 0 ? 1 : 0);
          for (int step = 0; step < 400; ++step) {
            s.press(keys[random() % std::size(keys)]);
            if (s.editor.text().size() > 36) s.press(key(Code::kEsc));
            s.expectConsistent();
            if (::testing::Test::HasFailure()) {
              FAIL() << wrapName(wrap) << " height " << height << " width " << width << " start "
                     << start << " step " << step << " " << s.last;
            }
          }
        }
      }
    }
  }
}

// A reply taller than the window: rows that scrolled off the top come back
// when the cursor goes there, wherever the label started in the window.
TEST(LineEditor, AReplyTallerThanTheWindow) {
  const std::string reply = [] {
    std::string r;
    for (int i = 0; r.size() < 250; ++i) r += static_cast<char>('a' + i % 26);
    return r;
  }();
  const std::vector<Case> cases = {
      {"Home and a key", 20, 44, typed(reply) + times(1, key(Code::kHome)) + typed("X"),
       "X" + reply, ""},
      {"Home, Delete", 20, 44,
       typed(reply) + times(1, key(Code::kHome)) + times(2, key(Code::kDelete)), reply.substr(2),
       ""},
      {"typing near the start, then the end", 20, 44,
       typed(reply) + times(1, key(Code::kHome)) + times(3, key(Code::kRight)) + typed("XYZ") +
           times(1, key(Code::kEnd)) + typed("!\r"),
       reply.substr(0, 3) + "XYZ" + reply.substr(3) + "!", ""},
      {"back and forth by words and rows", 20, 44,
       typed(reply.substr(0, 100) + " " + reply.substr(100, 140)) + times(1, key(Code::kHome)) +
           times(3, key(Code::kWordRight)) + times(1, key(Code::kEnd)) +
           times(2, key(Code::kWordLeft)) + typed("\x17") + times(1, key(Code::kHome)) +
           typed("\x0b"),
       "", ""},
      {"Ctrl-U and Esc clear it", 20, 44,
       typed(reply) + typed("\x15") + typed(reply.substr(0, 200)) + times(1, key(Code::kEsc)) +
           typed("new"),
       "new", ""},
      {"a full last row, Home, End", 20, 4,
       typed(reply.substr(0, 156)) + times(1, key(Code::kHome)) + times(1, key(Code::kEnd)) +
           typed("\x7f\r"),
       reply.substr(0, 155), ""},
      {"Home, a key, End, Enter", 20, 44,
       typed(reply.substr(0, 120)) + times(1, key(Code::kHome)) + typed("X") +
           times(1, key(Code::kEnd)) + typed("\r"),
       "X" + reply.substr(0, 120), ""},
      {"Ctrl-C at the start", 20, 44, typed(reply) + times(1, key(Code::kHome)) + typed("\x03"),
       reply, ""},
      {"shorter at the start, then Enter there", 20, 44,
       typed(reply) + times(1, key(Code::kHome)) + times(1, key(Code::kWordRight)) +
           times(5, key(Code::kLeft)) + typed("\x15\r"),
       reply.substr(reply.size() - 5), ""},
  };
  for (auto [height, rowsAbove] :
       {std::pair{8, 0}, std::pair{8, 3}, std::pair{8, 7}, std::pair{2, 1}, std::pair{1, 0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(rowsAbove);
      SCOPED_TRACE(height);
      play(c, true, height, rowsAbove);
    }
  }
}

TEST(LineEditor, WordKeys) {
  struct Row {
    const char* what;
    std::string typed;
    std::vector<TerminalKey> keys;
    std::string text;
    std::size_t cursor;
  };
  // Two kinds of word are at work. One Ctrl-W takes "x.fon" whole from "dir/sub/x.fon", while the
  // first Alt-Backspace on "dir/my-file.fon" takes only "fon" and the second takes "file.", the
  // separator included. Separators directly behind the cursor go first, so Ctrl-W on "dir/sub/"
  // removes "sub/".
  const Row rows[] = {
      {"Ctrl-W deletes back to a blank", "a b  c d", {byte('\x17')}, "a b  c ", 7},
      {"Ctrl-W deletes back to a slash", "dir/sub/x.fon", {byte('\x17')}, "dir/sub/", 8},
      {"over the separators behind the cursor first", "dir/sub/", {byte('\x17')}, "dir/", 4},
      {"to the start", "file.fon", {byte('\x17'), byte('\x17')}, "", 0},
      {"in the middle", "ab cd", {key(Code::kLeft), byte('\x17')}, "ab d", 3},
      {"Alt-Backspace stops at any non-word character",
       "dir/my-file.fon",
       {key(Code::kDeleteWordBack), key(Code::kDeleteWordBack)},
       "dir/my-",
       7},
      {"and takes a character beyond ASCII as a letter",
       "x.caf\xC3\xA9",
       {key(Code::kDeleteWordBack)},
       "x.",
       2},
      {"Alt-B and Alt-F move by words",
       "abc def.ghi",
       {key(Code::kHome), key(Code::kWordRight), key(Code::kWordRight), key(Code::kWordLeft),
        byte('X')},
       "abc Xdef.ghi",
       5},
      {"past the last word to the end",
       "ab..",
       {key(Code::kHome), key(Code::kWordRight), key(Code::kWordRight)},
       "ab..",
       4},
      {"Ctrl-A, Ctrl-E, Ctrl-B, Ctrl-F, Ctrl-K",
       "abcdef",
       {byte('\x01'), byte('\x06'), byte('\x06'), byte('\x0b'), byte('\x05'), byte('\x02'),
        byte('X')},
       "aXb",
       2},
  };
  for (Wrap wrap : kWraps) {
    for (const Row& row : rows) {
      // With 4 cells of label at 10 columns, a reply of more than 6 cells wraps, so the longer
      // rows of the table also cut and move across a row's end.
      Session s(10, 4, 255, true, true, wrap);
      s.type(row.typed);
      for (const TerminalKey& k : row.keys) {
        s.press(k);
        s.expectConsistent();
      }
      EXPECT_EQ(s.editor.text(), row.text) << row.what;
      EXPECT_EQ(s.editor.cursor(), row.cursor) << row.what;
    }
  }
}

TEST(LineEditor, ARefusedKeyRingsOnceUntilAKeyIsTaken) {
  struct Row {
    const char* what;
    std::vector<std::pair<TerminalKey, long>> keys;  // with the gap before each
    int bells;
  };
  const long quiet = LineEditor::kBellQuietMs;
  const TerminalKey x = byte('x');
  // The bell is armed again by a pause of kBellQuietMs or by a key that is taken, even one like Up
  // that changes nothing. The end of a paste does not count as such a key: the 'x' typed 30 ms
  // after it stays silent.
  const Row rows[] = {
      {"a key held down", {{x, 30}, {x, 30}, {x, 30}, {x, 30}}, 1},
      {"again after a pause", {{x, 30}, {x, 30}, {x, quiet}, {x, 30}}, 2},
      {"again after a key taken", {{x, 30}, {key(Code::kLeft), 30}, {x, 30}, {x, 30}}, 2},
      {"a key that changes nothing is taken", {{x, 30}, {key(Code::kUp), 30}, {x, 30}}, 2},
      {"a paste rings once, then a typed key does not",
       {{key(Code::kPasteStart), 30},
        {pasted('p'), 0},
        {pasted('q'), 0},
        {key(Code::kPasteEnd), 0},
        {x, 30}},
       1},
  };
  for (const Row& row : rows) {
    // The five letters fill the limit of 5, so every 'x' that follows is refused, wherever the
    // cursor stands.
    Session s(80, 0, 5);
    s.type("abcde");
    for (const auto& [k, gap] : row.keys) s.press(k, gap);
    EXPECT_EQ(s.screen.bells, row.bells) << row.what;
    EXPECT_EQ(s.editor.text(), "abcde");
    s.expectConsistent();
  }
}

TEST(LineEditor, APasteIsText) {
  struct Row {
    const char* what;
    std::string before;
    std::string paste;
    std::string text;
    int bells;
  };
  // The limit is 8 bytes. "ab" leaves room for six more, so "cdefgh" goes in and 'i' and 'j' share
  // one bell. In the last row one byte is free but the character needs two: none of it stays, and
  // the 'x' behind it is left out too, although it alone would fit.
  const Row rows[] = {
      {"inserted at the cursor", "ab", "xy", "axyb", 0},
      {"line ends left out", "", "NEW\r\n.FON\r", "NEW.FON", 0},
      {"control characters but Tab left out", "", "a\x03\x1b\x7f\tb\x1a", "a\tb", 0},
      {"a character beyond ASCII whole", "", "caf\xC3\xA9", "caf\xC3\xA9", 0},
      {"cut at the limit with one BEL", "ab", "cdefghij", "acdefghb", 1},
      {"nothing after the first byte that does not fit", "abcdefg", "\xC3\xA9x", "abcdefg", 1},
  };
  for (const Row& row : rows) {
    Session s(10, 4, 8);
    s.type(row.before);
    // Steps back one character where there is text, so the paste goes in before the last letter
    // and a paste that was merely appended would fail.
    if (!row.before.empty()) s.press(key(Code::kLeft));
    s.press(key(Code::kPasteStart));
    for (char c : row.paste) {
      // Compared after each byte, so the screen must also match the text while a pasted character
      // is only half there.
      s.press(pasted(c), 0);
      s.expectConsistent();
    }
    s.press(key(Code::kPasteEnd), 0);
    EXPECT_EQ(s.editor.text(), row.text) << row.what;
    EXPECT_EQ(s.screen.bells, row.bells) << row.what;
    // The pastes contain '\r' and '\x03', which end or break off the reply when typed. Here they
    // must do neither.
    EXPECT_EQ(s.editor.state(), LineEditor::State::kEditing) << row.what;
    s.expectConsistent();
  }
}

TEST(LineEditor, On8BitTerminalsEveryByteIsAGlyph) {
  LineEditor editor(LineEditor::Options{"", 80, 255, false, true, nullptr});
  EXPECT_EQ(editor.apply(byte('\xE9')), "\xE9");
  // A byte shown as '?' is still kept as it came: the screen gets the substitute and the text
  // keeps '\x85'. One Backspace then removes that single byte, since nothing is combined into
  // longer characters here.
  EXPECT_EQ(editor.apply(byte('\x85')), "?");
  EXPECT_EQ(editor.text(), "\xE9\x85");
  editor.apply(byte(0x7F));
  EXPECT_EQ(editor.text(), "\xE9");
}

// The keys readline users reach for: Alt-D, Ctrl-Y with one kill buffer,
// Ctrl-T, Ctrl-_.
TEST(LineEditor, ReadlineKeys) {
  const TerminalKey altD = key(Code::kDeleteWord), yank = byte('\x19'), undo = byte('\x1f'),
                    swap = byte('\x14');
  const std::vector<Case> cases = {
      {"Alt-D deletes to the end of the word", 10, 4,
       typed("dir/old.fon") + times(2, key(Code::kWordLeft)) + std::vector{altD}, "dir/.fon",
       "dir/.fon"},
      {"Alt-D past separators first", 10, 4,
       typed("ab..cd ef") + times(1, key(Code::kHome)) + times(1, key(Code::kWordRight)) +
           std::vector{altD},
       "ab ef", "ab ef"},
      {"Ctrl-K, then Ctrl-Y puts it back", 10, 4,
       typed("abcdef") + times(3, key(Code::kLeft)) + typed("\x0b") + times(1, key(Code::kHome)) +
           std::vector{yank},
       "defabc", "defabc"},
      {"Ctrl-U, then Ctrl-Y twice", 10, 4, typed("ab\x15") + std::vector{yank, yank}, "abab",
       "abab"},
      {"Ctrl-U cuts from the cursor back to the start", 10, 4,
       typed("abcd") + times(2, key(Code::kLeft)) + typed("\x15X"), "Xcd", "Xcd"},
      {"and Ctrl-Y puts that back", 10, 4,
       typed("abcd") + times(2, key(Code::kLeft)) + typed("\x15\x05") + std::vector{yank}, "cdab",
       "cdab"},
      {"Ctrl-U at the start cuts nothing", 10, 4,
       typed("abcd") + times(1, key(Code::kHome)) + typed("\x15"), "abcd", "abcd"},
      {"Ctrl-W twice: both words come back together", 10, 4,
       typed("a b c\x17\x17") + std::vector{yank}, "a b c", "a b c"},
      {"Alt-D twice: both words come back together", 10, 4,
       typed("ab cd ef") + times(1, key(Code::kHome)) + std::vector{altD, altD, yank}, "ab cd ef",
       "ab cd ef"},
      {"a cut after a yank starts the buffer anew", 10, 4,
       typed("ab cd\x17") + std::vector{yank} + typed("\x01\x0b") + std::vector{yank, yank},
       "ab cdab cd", "ab cdab cd"},
      {"Alt-Backspace cuts too", 10, 4,
       typed("x.fon") + std::vector{key(Code::kDeleteWordBack), key(Code::kHome), yank}, "fonx.",
       "fonx."},
      {"Ctrl-T swaps around the cursor", 10, 4,
       typed("abcd") + times(2, key(Code::kLeft)) + std::vector{swap} + typed("X"), "acbXd",
       "acbXd"},
      {"Ctrl-T at the end swaps the last two", 10, 4, typed("abcd") + std::vector{swap}, "abdc",
       "abdc"},
      {"Ctrl-T swaps whole wide characters across the wrap", 10, 8,
       typed("a\xE6\x97\xA5") + std::vector{swap},
       "\xE6\x97\xA5"
       "a",
       "\xE6\x97\xA5"
       "a"},
      {"Ctrl-_ undoes a word typed", 10, 4, typed("abc def") + std::vector{undo}, "", ""},
      {"Ctrl-_ undoes typing back to the last other edit", 10, 4,
       typed("abc") + times(1, key(Code::kLeft)) + typed("XY") + std::vector{undo}, "abc", "abc"},
      {"Ctrl-_ undoes edits one by one", 10, 4,
       typed("abcdef\x7f\x7f") + times(1, key(Code::kHome)) + typed("\x0b") +
           std::vector{undo, undo},
       "abcde", "abcde"},
      {"Ctrl-_ undoes a clear and a yank", 10, 4,
       typed("abc") + std::vector{key(Code::kEsc), undo, byte('\x15'), yank, undo}, "", ""},
      {"Ctrl-_ after a wide character undoes it alone", 10, 4,
       typed("abc") + times(1, key(Code::kLeft)) + typed("\xE6\xBC\xA2") + std::vector{undo} +
           typed("Z"),
       "abZc", "abZc"},
      {"Ctrl-_ after an accented letter undoes it alone", 10, 4,
       typed("ab") + times(1, key(Code::kHome)) + typed("\xC3\xA9") + std::vector{undo}, "ab",
       "ab"},
      {"a multi-byte character typed in a row is part of the edit", 10, 4,
       typed("x") + times(1, key(Code::kLeft)) +
           typed("a\xC3\xA9"
                 "b") +
           std::vector{undo},
       "x", "x"},
      {"a lead byte cut short is an edit of its own", 10, 4,
       typed("ab") + times(1, key(Code::kLeft)) + typed("\xC3") + times(1, key(Code::kLeft)) +
           std::vector{undo},
       "ab", "ab"},
      {"Ctrl-_ undoes a paste that starts with a multi-byte character", 10, 4,
       typed("ab") + times(1, key(Code::kLeft)) +
           std::vector{key(Code::kPasteStart), pasted('\xC3'), pasted('\xA9'), pasted('x'),
                       key(Code::kPasteEnd), undo},
       "ab", "ab"},
      {"Ctrl-_ undoes a paste whole", 10, 4,
       typed("ab") + std::vector{key(Code::kPasteStart), pasted('c'), pasted('d'),
                                 key(Code::kPasteEnd), undo},
       "ab", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play(c);
  }
  // Nothing to undo, yank or swap: refused with a bell; Ctrl-Y with an
  // empty buffer does nothing.
  Session s(10, 4);
  s.press(undo);
  s.press(swap, 600);
  s.press(yank, 600);
  EXPECT_EQ(s.screen.bells, 2);
  EXPECT_EQ(s.editor.text(), "");
}

// Ctrl-L: the screen cleared, the label and the reply at its top, the
// cursor where it was; without cursor addressing, on a fresh line.
TEST(LineEditor, CtrlLClearsTheScreenAndShowsTheReply) {
  for (Wrap wrap : kWraps) {
    for (int height : {0, 4}) {
      SCOPED_TRACE(wrapName(wrap));
      Session s(10, 6, 255, true, true, wrap, height, 3);
      s.type("abcdefghijklmnop");
      s.press(key(Code::kHome));
      s.press(key(Code::kRight));
      s.press(byte('\x0c'));
      // After the clear the label stands in the window's first row, so cells must be counted from
      // there before anything is compared.
      s.screen.markWindowTop();
      s.expectConsistent();
      // The label's 6 cells and the first 4 letters fill the row of 10.
      EXPECT_EQ(s.screen.text(0, 10), ">>>>>>abcd");
      s.press(byte('X'));
      s.expectConsistent();
      EXPECT_EQ(s.editor.text(), "aXbcdefghijklmnop");
    }
  }
  Session s(80, 6, 255, true, false);
  s.type("abc");
  s.press(byte('\x0c'));
  EXPECT_FALSE(s.escapes);
  // Label and reply take 9 of 80 columns, so the row the cursor is in is the fresh line on which
  // the label was printed again.
  s.screen.markOrigin();
  s.expectConsistent();
}

// A label that fills its row exactly (44 columns at the PMcomm prompt):
// the cursor leaves the wrap before the first key.
TEST(LineEditor, TheCursorNeverWaitsInTheWrapBehindALabel) {
  for (Wrap wrap : kWraps) {
    // 44 is a multiple of all three widths, so the label ends exactly at the last column of its
    // first, second or fourth row.
    for (int width : {44, 22, 11}) {
      SCOPED_TRACE(wrapName(wrap));
      SCOPED_TRACE(width);
      Session s(width, 44, 255, true, true, wrap);
      // Checked before any key, so it is the output of start() alone that has to bring the cursor
      // out of the wrap.
      s.expectConsistent();
      s.type("x");
      s.press(key(Code::kLeft));
      s.press(byte('y'));
      s.expectConsistent();
      EXPECT_EQ(s.shown(), "yx");
      EXPECT_EQ(s.screen.cursorCell(), 45U);
    }
  }
}

// A reply taller than the window, its top edited, then End: no row of it
// goes into the scrollback while it is edited, so that no stale copy is
// left there; at Enter the scrollback and the window hold it once.
TEST(LineEditor, ATallReplyGoesIntoTheScrollbackOnceAsItEnds) {
  std::string reply;
  for (int i = 0; i < 120; ++i) reply += static_cast<char>('a' + i % 26);
  for (Wrap wrap : kWraps) {
    SCOPED_TRACE(wrapName(wrap));
    Session s(20, 44, 255, true, true, wrap, 6, 3);
    s.type(reply);
    int scrolled = s.screen.scrolled;
    for (const TerminalKey& k : {key(Code::kHome), byte('X'), key(Code::kEnd)}) {
      s.press(k);
      s.expectConsistent();
    }
    EXPECT_EQ(s.screen.scrolled, scrolled);
    s.press(byte('\r'));
    s.expectConsistent();
    s.expectHeldOnce();
  }
}

// A label that fills its rows exactly (the PMcomm prompt at 22 columns):
// once its rows have scrolled off, the reply starts at the window's first
// cell, and clearing the reply there (Esc, Ctrl-U) takes nothing of it
// into the scrollback, which tmux does with a window erased below from
// that cell.
TEST(LineEditor, ClearingAReplyThatStartsTheWindowScrollsNothingOff) {
  for (Wrap wrap : kWraps) {
    for (const TerminalKey& clear : {key(Code::kEsc), byte('\x15')}) {
      SCOPED_TRACE(wrapName(wrap));
      Session s(22, 44, 255, true, true, wrap, 4, 2);
      s.type(std::string(70, 'a'));
      int scrolled = s.screen.scrolled;
      s.press(clear);
      s.expectConsistent();
      EXPECT_EQ(s.screen.scrolled, scrolled);
      s.type("new\r");
      s.expectHeldOnce();
    }
  }
}

// Editing the top of a reply taller than the window scrolls nothing more
// into the scrollback: only rows the window shows are drawn.
TEST(LineEditor, EditingTheTopOfATallReplyDrawsOnlyTheWindow) {
  for (Wrap wrap : kWraps) {
    SCOPED_TRACE(wrapName(wrap));
    Session s(20, 44, 255, true, true, wrap, 6, 2);
    // 44 + 200 cells make 13 rows of 20 in a window of 6, so Home has to bring back rows that have
    // scrolled off.
    s.type(std::string(200, 'a'));
    s.press(key(Code::kHome));
    // Counted only after Home, because typing the reply had to scroll. From here to the comparison
    // below the number must not change.
    int scrolled = s.screen.scrolled;
    // 'X' and 'Y' go in and Delete takes one 'a'. Ctrl-T swaps the 'Y' with the 'a' behind it,
    // giving "XaY". Ctrl-K then cuts the 198 letters that follow, and undo brings them back, so
    // the rows below the cursor are emptied and filled again.
    for (const TerminalKey& k :
         {byte('X'), byte('Y'), key(Code::kDelete), byte('\x14'), byte('\x0b'), byte('\x1f')}) {
      s.press(k);
      s.expectConsistent();
    }
    EXPECT_EQ(s.screen.scrolled, scrolled);
    s.press(key(Code::kEnd));
    s.press(byte('!'));
    s.expectConsistent();
    EXPECT_EQ(s.editor.text(), "XaY" + std::string(198, 'a') + "!");
  }
}

// A dumb terminal wraps at its width but its backspace does not go back
// over a row start: such an edit reprints the label and the reply on a
// fresh line, with what fits the cursor's row behind the cursor.
TEST(LineEditor, ADumbTerminalReprintsRatherThanBackspaceOverARowStart) {
  const std::vector<std::vector<TerminalKey>> plays = {
      typed("abcdefghijklmnopqrst") + times(1, key(Code::kHome)) + typed("X") +
          times(1, key(Code::kEnd)) + typed("\x7f\x7f\x7f\x7f\x7f\x7f\r"),
      typed("abcdef") + times(1, key(Code::kLeft)) + times(1, key(Code::kRight)) + typed("gh") +
          times(3, key(Code::kLeft)) + typed("\x04\r"),
      typed("ab\xE6\x97\xA5\xE6\x97\xA5xy") + times(4, key(Code::kLeft)) + typed("\x7f\r"),
      typed("abcdefghijklmnopqrstuvwxyz") + times(1, key(Code::kWordLeft)) + typed("\x0c\r"),
  };
  for (std::size_t p = 0; p < plays.size(); ++p) {
    SCOPED_TRACE(p);
    Session s(10, 4, 255, true, false);
    for (const TerminalKey& k : plays[p]) {
      s.press(k);
      ASSERT_EQ(s.screen.faults, "") << s.last;
      ASSERT_FALSE(s.escapes) << s.last;
      // The copy the cursor is in: the label, then the reply up to the
      // cursor and maybe more of it.
      std::size_t cell = s.editor.terminalCell() - (s.editor.terminalWrapPending() ? 1 : 0);
      s.screen.markOriginAbove(static_cast<int>(cell / 10));
      testing::Reference ref = referenceCells(s.editor.text(), 4, 10, true, widths());
      std::vector<std::string> have = s.screen.cells(4, ref.cells.size());
      std::optional<std::size_t> at = cursorCell(ref, s.editor.cursor(), s.editor.text().size());
      ASSERT_TRUE(at.has_value());
      EXPECT_EQ(s.screen.text(0, 4), ">>>>") << s.last;
      for (std::size_t i = 0; i + 4 < *at; ++i) EXPECT_EQ(have[i], ref.cells[i]) << s.last;
      EXPECT_EQ(s.screen.cursorCell() + (s.screen.wrapPending() ? 1 : 0), *at) << s.last;
      if (s.editor.state() == LineEditor::State::kEditing) {
        EXPECT_FALSE(s.screen.wrapPending()) << s.last;
      }
    }
    // Enter shows the whole reply.
    EXPECT_EQ(s.editor.state(), LineEditor::State::kDone);
    s.expectConsistent();
  }
  // A move back to an earlier row shows the whole reply above the copy
  // the cursor is in, which ends with the cursor's row.
  Session s(10, 4, 255, true, false);
  s.type("abcdefghijklmnopqrst");
  s.press(key(Code::kHome));
  s.screen.markOriginAbove(3);
  EXPECT_EQ(s.screen.text(0, 30), ">>>>abcdefghijklmnopqrst");
  EXPECT_EQ(s.screen.text(30, 10), ">>>>abcde");  // the last column stays free
  s.press(key(Code::kRight));
  s.press(byte('X'));
  s.press(key(Code::kEnd));
  s.press(byte('\r'));
  s.screen.markOriginAbove(2);
  EXPECT_EQ(s.screen.text(0, 30), ">>>>aXbcdefghijklmnopqrst");
  EXPECT_FALSE(s.escapes);
}

// A character the width table cannot tell, and emoji joined by U+200D:
// terminals give them 0, 1 or 2 cells. Every edit of such a reply is drawn
// from its first row, and the cursor is put behind what comes before it by
// writing that again, so that it never lands in the label.
TEST(LineEditor, GlyphsOfUnknownWidthAreDrawnFromTheFirstRow) {
  const std::string unknown = "\xF0\x9F\xAB\xA8";  // U+1FAE8
  const std::string man = "\xF0\x9F\x91\xA8", joiner = "\xE2\x80\x8D", woman = "\xF0\x9F\x91\xA9";
  // The text without blanks, and without what a terminal that gives it no
  // cells may show nowhere where it starts a row.
  auto seen = [](std::string text, const std::vector<std::string>& unseen) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    for (const std::string& glyph : unseen) {
      for (std::size_t at = text.find(glyph); at != std::string::npos; at = text.find(glyph)) {
        text.erase(at, glyph.size());
      }
    }
    return text;
  };
  const CellWidths editorWidths(
      {{0x200D, 0x200D, 0}, {0x1F468, 0x1F469, 2}, {0x1FAE8, 0x1FAE8, -1}});
  EXPECT_EQ(editorWidths.of(0x1FAE8), 1);
  EXPECT_TRUE(editorWidths.unknown(0x1FAE8));
  EXPECT_FALSE(editorWidths.unknown(0x1F468));
  // How the terminal draws them: U+1FAE8 in 0, 1 or 2 cells; the woman
  // behind a joiner in 2 cells of her own, or in none (one glyph).
  const std::vector<std::pair<int, int>> terminals = {{0, 2}, {1, 0}, {2, 2}, {2, 0}};
  const std::vector<std::vector<TerminalKey>> plays = {
      typed("ab" + unknown + "cd") + times(1, key(Code::kHome)) + typed("X") +
          times(1, key(Code::kEnd)) + typed("\x7f") + times(2, key(Code::kLeft)) + typed("Y\r"),
      typed("x" + man + joiner + woman + "y") + times(1, key(Code::kHome)) + typed("\x04Z") +
          times(1, key(Code::kRight)) + typed("\x14\x15q"),
      // Across the wrap, where the rows are the same whatever its cells.
      typed(std::string(20, 'a') + unknown + "b") + times(1, key(Code::kHome)) + typed("X") +
          times(1, key(Code::kWordRight)) + typed("Y\x0c"),
      // At a row's end, where its cells decide what wraps.
      typed(std::string(9, 'a') + unknown + "bc") + times(1, key(Code::kHome)) + typed("X") +
          times(1, key(Code::kEnd)) + typed("\x7f") + times(2, key(Code::kLeft)) + typed("Y\r"),
      typed(std::string(7, 'a') + unknown + "bcd") + times(3, key(Code::kLeft)) + typed("XY") +
          times(1, key(Code::kHome)) + typed("\x04Z\r"),
      typed(std::string(6, 'a') + man + joiner + woman + "bc") + times(2, key(Code::kLeft)) +
          typed("X") + times(1, key(Code::kHome)) + typed("\x04\x04Y\r"),
  };
  for (Wrap wrap : kWraps) {
    for (auto [unknownCells, joinedCells] : terminals) {
      for (std::size_t p = 0; p < plays.size(); ++p) {
        SCOPED_TRACE(wrapName(wrap));
        SCOPED_TRACE(unknownCells * 10 + joinedCells);
        SCOPED_TRACE(p);
        std::vector<CellWidths::Range> ranges = {
            {0x200D, 0x200D, 0}, {0x1F468, 0x1F468, 2}, {0x1F469, 0x1F469, joinedCells}};
        if (unknownCells != 1) ranges.push_back({0x1FAE8, 0x1FAE8, unknownCells});
        const CellWidths terminalWidths(ranges);
        std::vector<std::string> unseen;
        if (unknownCells == 0) unseen.push_back(unknown);
        if (joinedCells == 0) unseen.push_back(woman);
        const int width = 16;
        ModelTerminal screen(width, terminalWidths, true, wrap);
        screen.dropsLoneMarks = true;  // U+1FAE8 where a row starts, in none
        LineEditor editor(LineEditor::Options{"name: ", width, 255, true, true, &editorWidths});
        screen.write("name: ");
        std::string last;
        for (const TerminalKey& k : plays[p]) {
          std::string out = editor.apply(k);
          last = ::testing::PrintToString(out);
          if (std::size_t home = out.find("\x1b[H"); home != std::string::npos) {
            screen.write(out.substr(0, home + 3));
            screen.markWindowTop();
            out.erase(0, home + 3);
          }
          screen.write(out);
          ASSERT_EQ(screen.faults, "") << last;
          // The label stands, and the cursor is behind the glyph before it
          // (the rows may end in blanks).
          ASSERT_EQ(screen.text(0, 6), "name:") << last;
          std::string before = "name: " + editor.text().substr(0, editor.cursor());
          std::string shown = screen.text(0, screen.cursorCell() + (screen.wrapPending() ? 1 : 0));
          EXPECT_EQ(seen(shown, unseen), seen(before, unseen)) << last;
        }
        EXPECT_EQ(seen(screen.text(0, 4 * static_cast<std::size_t>(width)), unseen),
                  seen("name:" + editor.text(), unseen))
            << last;
      }
    }
  }
}

// Such a reply drawn from its first row while that is the window's first
// row (after Ctrl-L, or in a window of one row): tmux takes a window
// erased below from its first cell into the scrollback, so each row is
// erased to its end instead, and nothing goes there.
TEST(LineEditor, AReplyDrawnFromTheWindowsFirstCellLeavesNoCopyInTheScrollback) {
  const std::string unknown = "\xF0\x9F\xAB\xA8";  // U+1FAE8
  const CellWidths table({{0x1FAE8, 0x1FAE8, -1}});
  for (Wrap wrap : kWraps) {
    for (int height : {4, 1}) {
      SCOPED_TRACE(wrapName(wrap));
      SCOPED_TRACE(height);
      ModelTerminal screen(20, table, true, wrap, height);
      LineEditor editor(LineEditor::Options{"name: ", 20, 255, true, true, &table, height});
      screen.write("name: ");
      for (const TerminalKey& k : typed("ab" + unknown + "cd") + times(1, key(Code::kHome)) +
                                      typed("X") + times(1, key(Code::kEnd)) + typed("\x7f\r")) {
        screen.write(editor.apply(k));
      }
      EXPECT_EQ(screen.faults, "");
      EXPECT_EQ(screen.scrolled, 0);
      EXPECT_EQ(screen.rowText(0), "name: Xab" + unknown + "c");
    }
  }
}

// tmux joins a wide character behind a U+200D to whatever cell stands
// before the cursor, also a letter inserted there: the emoji then stands in
// the letter's cell. The cursor goes back behind the letter by a saved
// position, not by writing the letter again, which would wipe the emoji
// out of tmux's cell.
TEST(LineEditor, ALetterBehindAJoinerLeavesTheEmojiShown) {
  const std::string woman = "\xF0\x9F\x91\xA9";
  const CellWidths table({{0x200D, 0x200D, 0}, {0x1F468, 0x1F469, 2}});
  for (Wrap wrap : kWraps) {
    SCOPED_TRACE(wrapName(wrap));
    ModelTerminal screen(20, table, true, wrap);
    screen.joinsAfterZwj = true;
    LineEditor editor(LineEditor::Options{"name: ", 20, 255, true, true, &table});
    screen.write("name: ");
    const std::string reply =
        "x"
        "\xF0\x9F\x91\xA8"
        "\xE2\x80\x8D"
        "\xF0\x9F\x91\xA9";
    for (char c : reply) screen.write(editor.apply(byte(c)));
    screen.write(editor.apply(key(Code::kLeft)));
    for (char c : std::string("yz")) {
      screen.write(editor.apply(byte(c)));
      EXPECT_EQ(screen.faults, "");
      EXPECT_NE(screen.text(0, 20).find(woman), std::string::npos) << screen.text(0, 20);
    }
    EXPECT_EQ(editor.text(), "x\xF0\x9F\x91\xA8\xE2\x80\x8Dyz\xF0\x9F\x91\xA9");
  }
}

}  // namespace
}  // namespace dirvex
