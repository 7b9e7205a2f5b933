#include "terminal/line_editor.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/model_terminal.h"

namespace dirvex {
namespace {

using Code = TerminalKey::Code;
using testing::cursorCell;
using testing::ModelTerminal;
using testing::referenceCells;

TerminalKey byte(char c) { return TerminalKey{Code::kByte, static_cast<std::uint8_t>(c)}; }
TerminalKey key(Code c) { return TerminalKey{c, 0}; }

const CellWidths& widths() {
  static const CellWidths table;
  return table;
}

// The editor on a model terminal, after a label of `startColumn` cells.
struct Session {
  Session(int columns, int startColumn, std::size_t maxLength = 255, bool isUtf8 = true,
          bool addressing = true)
      : screen(columns, widths(), isUtf8),
        editor(LineEditor::Options{std::string(static_cast<std::size_t>(startColumn), '>'), columns,
                                   maxLength, isUtf8, addressing, &widths()}),
        width(columns),
        start(static_cast<std::size_t>(startColumn)),
        utf8(isUtf8) {
    screen.write(std::string(start, '>'));
  }
  void press(const TerminalKey& k) {
    std::string before = editor.text();
    std::string out = editor.apply(k);
    last = ::testing::PrintToString(before) + " key " + std::to_string(int(k.code)) + "/" +
           std::to_string(k.byte) + " -> " + ::testing::PrintToString(out);
    if (out.find('\x1b') != std::string::npos) escapes = true;
    screen.write(out);
  }
  void type(const std::string& s) {
    for (char c : s) press(byte(c));
  }
  // What the screen shows from the reply's start, blanks behind it cut off.
  std::string shown() const { return screen.text(start, 200); }
  // The screen shows the reply from its start cell, blank behind it, and
  // the cursor stands where the editor has it, on a glyph boundary.
  void expectConsistent() {
    auto w = static_cast<std::size_t>(width);
    testing::Reference ref = referenceCells(editor.text(), start, w, utf8, widths());
    std::vector<std::string> want = ref.cells;
    want.resize(want.size() + 12, " ");
    EXPECT_EQ(screen.cells(start, want.size()), want) << ::testing::PrintToString(editor.text());
    EXPECT_EQ(screen.faults, "");
    std::optional<std::size_t> cell = cursorCell(ref, editor.cursor(), editor.text().size());
    ASSERT_TRUE(cell.has_value()) << "cursor inside a glyph";
    std::size_t terminal = screen.cursorCell() + (screen.wrapPending() ? 1 : 0);
    EXPECT_EQ(terminal, *cell);
    EXPECT_EQ(screen.wrapPending(), editor.terminalWrapPending());
    EXPECT_EQ(terminal, editor.terminalCell());
  }
  ModelTerminal screen;
  LineEditor editor;
  int width;
  std::size_t start;
  bool utf8;
  bool escapes = false;
  std::string last;
};

TEST(LineEditor, TypingAndEditing) {
  Session s(80, 5);
  s.type("qmodm.fon");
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
  EXPECT_EQ(s.editor.cursor(), s.editor.text().size());
}

TEST(LineEditor, ClearKeys) {
  for (const TerminalKey& clear : {byte('\x15'), key(Code::kEsc)}) {
    Session s(80, 3);
    s.type("abc");
    s.press(key(Code::kLeft));
    s.press(clear);
    EXPECT_EQ(s.editor.text(), "");
    s.expectConsistent();
  }
}

TEST(LineEditor, TheKeyPastTheLimitBeeps) {
  Session s(80, 0, 255);
  s.type(std::string(255, 'a'));
  EXPECT_EQ(s.screen.bells, 0);
  s.press(byte('b'));
  EXPECT_EQ(s.screen.bells, 1);
  EXPECT_TRUE(s.editor.refused());
  EXPECT_EQ(s.editor.text(), std::string(255, 'a'));
  s.expectConsistent();
  s.press(key(Code::kLeft));
  EXPECT_FALSE(s.editor.refused());
}

TEST(LineEditor, SequencesAndControlKeysAreNeverText) {
  Session s(80, 0);
  for (const TerminalKey& k : {key(Code::kOther), key(Code::kUp), key(Code::kPageDown),
                               key(Code::kInsert), byte('\x01'), byte('\x07'), byte('\x1a')}) {
    s.press(k);
  }
  s.type("x");
  EXPECT_EQ(s.editor.text(), "x");
}

TEST(LineEditor, CtrlCBreaksOffBehindTheText) {
  Session s(80, 10);
  s.type("abcdef");
  s.press(key(Code::kHome));
  s.press(byte('\x03'));
  EXPECT_EQ(s.editor.state(), LineEditor::State::kBreak);
  EXPECT_EQ(s.screen.cursorCell(), 16);
}

TEST(LineEditor, Utf8CharactersAreEditedWhole) {
  Session s(80, 2);
  s.type("caf\xC3\xA9");
  s.expectConsistent();
  s.press(byte(0x7F));
  EXPECT_EQ(s.editor.text(), "caf");
  s.type("\xE2\x82\xAC!");  // the euro sign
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

std::vector<TerminalKey> operator+(std::vector<TerminalKey> a, const std::vector<TerminalKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<TerminalKey> times(int n, const TerminalKey& k) {
  return std::vector<TerminalKey>(static_cast<std::size_t>(n), k);
}

void play(const Case& c, bool addressing = true) {
  Session s(c.width, c.start, 255, true, addressing);
  for (const TerminalKey& k : c.keys) {
    s.press(k);
    s.expectConsistent();
  }
  EXPECT_EQ(s.editor.text(), c.text) << c.what;
  EXPECT_EQ(s.shown(), c.screen) << c.what;
  if (!addressing) {
    EXPECT_FALSE(s.escapes) << c.what;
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
      {"Esc taken back by the rest of its sequence", 80, 5,
       typed("abc") + times(1, key(Code::kEsc)) +
           std::vector<TerminalKey>{TerminalKey{Code::kLeft, 0, true}} + typed("X"),
       "abXc", "abXc"},
      {"a sequence after Esc restores nothing else", 80, 5,
       typed("abc") + times(1, key(Code::kEsc)) + typed("d") +
           std::vector<TerminalKey>{TerminalKey{Code::kOther, 0, true}},
       "d", "d"},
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
  for (int start : {4, 10}) {
    Session s(10, start);
    s.type(std::string(static_cast<std::size_t>(20 - start), 'x'));
    s.press(key(Code::kHome));
    s.press(byte('\r'));
    EXPECT_TRUE(s.screen.wrapPending()) << start;
    s.screen.write("\r\nnext");
    EXPECT_EQ(s.screen.cells(20, 4), (std::vector<std::string>{"n", "e", "x", "t"})) << start;
  }
}

TEST(LineEditor, WithoutCursorAddressingOnlyBackspacesAndReprinting) {
  for (const Case& c : cellCases()) {
    if (c.width < 80) continue;  // the wrap of a dumb terminal is not known
    SCOPED_TRACE(c.what);
    play(c, false);
  }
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
    ModelTerminal screen(addressing ? 20 : 400, widths());
    screen.write("name: ");
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz")) screen.write(editor.apply(byte(c)));
    for (int i = 0; i < 5; ++i) screen.write(editor.apply(key(Code::kLeft)));
    std::string out = addressing ? editor.resize(12) : editor.redraw();
    ModelTerminal fresh(addressing ? 12 : 400, widths());
    fresh.write(out.substr(2));  // behind the line end
    EXPECT_EQ(out.substr(0, 2), "\r\n");
    testing::Reference ref = referenceCells("name: abcdefghijklmnopqrstuvwxyz", 0,
                                            addressing ? 12 : 400, true, widths());
    EXPECT_EQ(fresh.cells(0, ref.cells.size()), ref.cells);
    EXPECT_EQ(fresh.cursorCell(), 6 + 21U);
    EXPECT_EQ(fresh.faults, "");
    fresh.write(editor.apply(byte('+')));
    EXPECT_EQ(editor.text(), "abcdefghijklmnopqrstu+vwxyz");
  }
}

TEST(LineEditor, RandomEditsKeepTheScreenInStep) {
  const TerminalKey keys[] = {
      byte('a'),        byte('b'),       byte('\t'),         byte('\x7f'),     byte('\x04'),
      byte('\x0b'),     byte('\x01'),    byte('\x05'),       key(Code::kLeft), key(Code::kRight),
      key(Code::kHome), key(Code::kEnd), key(Code::kDelete), byte('\xE9'),     byte('\xC3'),
      byte('\xA9'),     byte('\xE6'),    byte('\x97'),       byte('\xCC'),     byte('\x81')};
  for (int width : {7, 10, 13}) {
    for (int start : {0, 3, width - 1, width}) {
      std::mt19937 random(static_cast<unsigned>(width * 100 + start));
      Session s(width, start, 40);
      for (int step = 0; step < 400; ++step) {
        s.press(keys[random() % std::size(keys)]);
        if (s.editor.text().size() > 36) s.press(byte('\x15'));
        s.expectConsistent();
        if (::testing::Test::HasFailure()) {
          FAIL() << "width " << width << " start " << start << " step " << step << " " << s.last;
        }
      }
    }
  }
}

TEST(LineEditor, On8BitTerminalsEveryByteIsAGlyph) {
  LineEditor editor(LineEditor::Options{"", 80, 255, false, true, nullptr});
  EXPECT_EQ(editor.apply(byte('\xE9')), "\xE9");
  EXPECT_EQ(editor.apply(byte('\x85')), "?");
  EXPECT_EQ(editor.text(), "\xE9\x85");
  editor.apply(byte(0x7F));
  EXPECT_EQ(editor.text(), "\xE9");
}

}  // namespace
}  // namespace dirvex
