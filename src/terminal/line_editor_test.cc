#include "terminal/line_editor.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

using Code = TerminalKey::Code;

// A small terminal: glyph cells, relative cursor moves, CR, LF, erase below
// and the deferred wrap of a character written in the last column. A UTF-8
// character cut by another byte shows as "?".
class Screen {
 public:
  Screen(int width, int height)
      : width_(width),
        cells_(static_cast<std::size_t>(height),
               std::vector<std::string>(static_cast<std::size_t>(width))) {}

  void write(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (!partial_.empty() && (b & 0xC0) != 0x80) {
        partial_.clear();
        put("?");
      }
      if (b == 0x1b) {
        std::size_t j = i + 2;
        int n = 0;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9')
          n = n * 10 + (bytes[j++] - '0');
        control(bytes[j], n == 0 ? 1 : n);
        i = j;
      } else if (b == '\r') {
        col_ = 0;
        wrapPending_ = false;
      } else if (b == '\n') {
        ++row_;
        wrapPending_ = false;
      } else if (b == '\a') {
        ++bells;
      } else if (b >= 0xC2 && b <= 0xF4) {
        partial_ = bytes.substr(i, 1);
        need_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      } else if ((b & 0xC0) == 0x80 && !partial_.empty()) {
        partial_ += static_cast<char>(b);
        if (partial_.size() == need_) {
          put(partial_);
          partial_.clear();
        }
      } else {
        put(std::string(1, static_cast<char>(b)));
      }
    }
  }

  // The glyphs from (row, col) on, reading `count` cells.
  std::string read(int row, int col, std::size_t count) const {
    std::string out;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& c = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      out += c.empty() ? " " : c;
      if (++col == width_) {
        col = 0;
        ++row;
      }
    }
    return out;
  }

  int cursorCell() const { return row_ * width_ + col_; }
  int bells = 0;

 private:
  void put(const std::string& glyph) {
    if (wrapPending_) {
      col_ = 0;
      ++row_;
      wrapPending_ = false;
    }
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = glyph;
    if (col_ == width_ - 1) {
      wrapPending_ = true;
    } else {
      ++col_;
    }
  }

  void control(char final, int n) {
    wrapPending_ = false;
    switch (final) {
      case 'A':
        row_ -= n;
        break;
      case 'B':
        row_ += n;
        break;
      case 'C':
        col_ = std::min(width_ - 1, col_ + n);
        break;
      case 'D':
        col_ = std::max(0, col_ - n);
        break;
      case 'J':
        for (std::size_t r = static_cast<std::size_t>(row_); r < cells_.size(); ++r) {
          for (std::size_t c = r == static_cast<std::size_t>(row_) ? static_cast<std::size_t>(col_)
                                                                   : 0;
               c < cells_[r].size(); ++c) {
            cells_[r][c].clear();
          }
        }
        break;
      default:
        FAIL() << "unexpected sequence " << final;
    }
    ASSERT_GE(row_, 0);
  }

  int width_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0, col_ = 0;
  bool wrapPending_ = false;
  std::string partial_;
  std::size_t need_ = 0;
};

TerminalKey byte(char c) { return TerminalKey{Code::kByte, static_cast<std::uint8_t>(c)}; }
TerminalKey key(Code c) { return TerminalKey{c, 0}; }

// The glyphs of a text as the editor shows them, one a cell.
std::vector<std::string> glyphs(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b >= 0xF0 && b <= 0xF4   ? 4
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xC2 && b <= 0xDF ? 2
                                             : 1;
    bool whole = i + n <= text.size();
    for (std::size_t k = 1; whole && k < n; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) n = 1;
    std::string g = text.substr(i, n);
    if (n == 1 && b < 0x20) g = " ";
    if (n == 1 && b >= 0x80) g = "?";
    out.push_back(g);
    i += n;
  }
  return out;
}

struct Session {
  Session(int width, int startColumn, std::size_t maxLength = 255)
      : screen(width, 40), editor(startColumn, width, maxLength), start(startColumn) {
    screen.write(std::string(static_cast<std::size_t>(startColumn), '>'));
  }
  void press(const TerminalKey& k) { screen.write(editor.apply(k)); }
  void type(const std::string& s) {
    for (char c : s) press(byte(c));
  }
  // The screen shows the text from the start column on, blank behind it,
  // and the cursor where the editor has it.
  void expectConsistent() {
    std::vector<std::string> g = glyphs(editor.text());
    std::string shown;
    for (const std::string& x : g) shown += x;
    EXPECT_EQ(screen.read(0, start, g.size() + 12), shown + std::string(12, ' '));
    EXPECT_EQ(screen.cursorCell(),
              start + static_cast<int>(glyphs(editor.text().substr(0, editor.cursor())).size()));
  }
  Screen screen;
  LineEditor editor;
  int start;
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
  EXPECT_EQ(s.editor.text(), std::string(255, 'a'));
  s.expectConsistent();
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

TEST(LineEditor, RandomEditsKeepTheScreenInStep) {
  const TerminalKey keys[] = {
      byte('a'),          byte('b'),         byte('\t'),       byte('\x7f'),
      byte('\x04'),       byte('\x0b'),      byte('\x01'),     byte('\x05'),
      key(Code::kLeft),   key(Code::kRight), key(Code::kHome), key(Code::kEnd),
      key(Code::kDelete), byte('\xE9'),      byte('\xC3'),     byte('\xA9')};
  for (int width : {7, 10, 13}) {
    for (int start : {0, 3, width - 1}) {
      std::mt19937 random(static_cast<unsigned>(width * 100 + start));
      Session s(width, start, 40);
      for (int step = 0; step < 400; ++step) {
        s.press(keys[random() % std::size(keys)]);
        if (s.editor.text().size() > 36) s.press(byte('\x15'));
        s.expectConsistent();
        if (::testing::Test::HasFailure()) {
          FAIL() << "width " << width << " start " << start << " step " << step;
        }
      }
    }
  }
}

TEST(LineEditor, On8BitTerminalsEveryByteIsAGlyph) {
  LineEditor editor(0, 80, 255, false);
  EXPECT_EQ(editor.apply(byte('\xE9')), "\xE9");
  EXPECT_EQ(editor.apply(byte('\x85')), "?");
  EXPECT_EQ(editor.text(), "\xE9\x85");
  editor.apply(byte(0x7F));
  EXPECT_EQ(editor.text(), "\xE9");
}

}  // namespace
}  // namespace dirvex
