// The reply editor played on a model terminal with the deferred wrap of
// xterm, tmux or GNU screen, wide and combining characters, and maybe a
// window of a few rows. After every key: no move made from a pending wrap
// (nor any other fault), the reply within its limit, the cursor on a glyph
// boundary, in the window and never waiting in the deferred wrap while the
// reply is edited, the window showing exactly the reply from its start
// cell, and the terminal's cursor where the editor has it; a BEL only for
// a refused key. Without cursor addressing the editor may reprint on a
// fresh line: the copy the cursor is in shows the label and the reply up
// to the cursor, and all of it once the reply ends. A reply ended in a
// window stands once in the scrollback and the window.
//
// Input: a byte for the width, one for the label's length, one of flags
// (bit 0: 8-bit terminal, bit 1: no cursor addressing, bit 2: a short
// limit, bits 3 and 4: the wrap of xterm, tmux or screen, bit 5: a window
// of 2 to 7 rows), then one byte a key: 0xF8 to 0xFF are Left, Right,
// Home, End, Delete, Esc, F1 and a redraw; 0xF7 and the next byte resize
// the terminal; 0xF6 and the next byte are a word key (Alt-B, Alt-F,
// Alt-Backspace, Alt-D), a paste's start or end (between them typed bytes
// are pasted) or a pause; every other byte is typed, control keys such as
// Ctrl-Y, Ctrl-T, Ctrl-L and Ctrl-_ included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "support/model_terminal.h"
#include "terminal/line_editor.h"

namespace {

using dirvex::CellWidths;
using dirvex::LineEditor;
using dirvex::TerminalKey;
using dirvex::testing::ModelTerminal;
using Code = TerminalKey::Code;
using Wrap = ModelTerminal::Wrap;

struct Play {
  int width;
  std::size_t start;
  bool utf8;
  bool addressing;
  Wrap wrap;
  int height;
  const CellWidths& widths;
  ModelTerminal screen;

  Play(int w, std::size_t s, bool u, bool a, Wrap r, int h, const CellWidths& table)
      : width(w),
        start(s),
        utf8(u),
        addressing(a),
        wrap(r),
        height(h),
        widths(table),
        screen(w, table, u, r, h) {
    screen.write(std::string(start, '>'));
  }

  std::size_t limit = 0;  // the reply's longest length

  // Shows `out`, which starts on a fresh line when `fresh`, and checks.
  void show(const std::string& out, const LineEditor& editor, bool fresh) {
    if (!addressing) DIRVEX_FUZZ_CHECK(out.find('\x1b') == std::string::npos);
    if (fresh) {
      DIRVEX_FUZZ_CHECK(out.compare(0, 2, "\r\n") == 0);
      screen = ModelTerminal(width, widths, utf8, wrap, height);
      cleared = false;
      screen.write(out.substr(2));
    } else if (std::size_t home = out.find("\x1b[H"); home != std::string::npos) {
      // Ctrl-L: the label and the reply from the window's top on.
      screen.write(out.substr(0, home + 3));
      screen.markWindowTop();
      cleared = true;
      screen.write(out.substr(home + 3));
    } else {
      screen.write(out);
    }
    DIRVEX_FUZZ_CHECK(screen.faults.empty());
    DIRVEX_FUZZ_CHECK(screen.modes.empty());
    DIRVEX_FUZZ_CHECK(editor.text().size() <= limit);
    auto w = static_cast<std::size_t>(width);
    if (!addressing || height > 0) {
      // The copy the cursor is in; in a window, which a reply taller than
      // it is drawn in anew in place, the label's first row where the
      // editor has it.
      std::size_t cell = editor.terminalCell() - (editor.terminalWrapPending() ? 1 : 0);
      screen.markOriginAbove(static_cast<int>(cell / w));
    }
    std::size_t terminal = screen.cursorCell() + (screen.wrapPending() ? 1 : 0);
    for (std::size_t k = 0; k < start; ++k) {
      if (screen.visible(k)) DIRVEX_FUZZ_CHECK(screen.cells(k, 1)[0] == ">");
    }
    if (addressing) {
      dirvex::testing::ScreenReading reading = dirvex::testing::readReply(
          screen, editor.text(), editor.cursor(), start, w, utf8, widths, addressing, 8);
      DIRVEX_FUZZ_CHECK(reading.fault.empty());
      DIRVEX_FUZZ_CHECK(std::find(reading.cursorCells.begin(), reading.cursorCells.end(),
                                  terminal) != reading.cursorCells.end());
    } else {
      // The rows a dumb terminal shows are the terminal's own.
      dirvex::testing::Reference ref =
          dirvex::testing::referenceCells(editor.text(), start, w, utf8, widths);
      std::optional<std::size_t> cell =
          dirvex::testing::cursorCell(ref, editor.cursor(), editor.text().size());
      DIRVEX_FUZZ_CHECK(cell.has_value());
      bool whole = editor.state() != LineEditor::State::kEditing;
      std::vector<std::string> want = ref.cells;
      if (whole) want.resize(want.size() + 8, " ");
      std::vector<std::string> have = screen.cells(start, want.size());
      for (std::size_t k = 0; k < want.size(); ++k) {
        if (!whole && start + k >= *cell) break;
        if (screen.visible(start + k)) DIRVEX_FUZZ_CHECK(have[k] == want[k]);
      }
      DIRVEX_FUZZ_CHECK(terminal == *cell);
    }
    DIRVEX_FUZZ_CHECK(terminal == editor.terminalCell());
    DIRVEX_FUZZ_CHECK(screen.wrapPending() == editor.terminalWrapPending());
    DIRVEX_FUZZ_CHECK(screen.visible(screen.cursorCell()));
    // The wrap is waited in only once the reply has ended.
    if (editor.state() == LineEditor::State::kEditing) DIRVEX_FUZZ_CHECK(!screen.wrapPending());
    if (editor.state() != LineEditor::State::kEditing && addressing && height > 0 && !cleared) {
      expectHeldOnce(editor);
    }
  }

  // A reply ended in a window: the scrollback and the window hold the label
  // and the reply once, as they stand, from the first row on (unless its
  // rows may end early, for a glyph whose cells terminals differ about).
  void expectHeldOnce(const LineEditor& editor) {
    auto w = static_cast<std::size_t>(width);
    if (dirvex::testing::referenceGlyphs(editor.text(), utf8, widths).disputedWidth) return;
    std::vector<std::string> cells(start, ">");
    for (const std::string& c :
         dirvex::testing::referenceCells(editor.text(), start, w, utf8, widths).cells) {
      cells.push_back(c);
    }
    std::size_t rows = (cells.size() + w - 1) / w;
    if (rows == 0) rows = 1;
    for (std::size_t r = 0; r < rows; ++r) {
      std::string want;
      for (std::size_t k = r * w; k < std::min(cells.size(), (r + 1) * w); ++k) {
        if (cells[k] != dirvex::testing::kWideRest) want += cells[k];
      }
      want.erase(want.find_last_not_of(' ') + 1);
      DIRVEX_FUZZ_CHECK(screen.rowText(static_cast<int>(r)) == want);
    }
  }

  bool cleared = false;  // Ctrl-L left what was above on the screen
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const CellWidths widths;
  int width = 2 + data[0] % 30;
  std::size_t start = data[1] % 70;
  bool utf8 = (data[2] & 1) == 0;
  bool addressing = (data[2] & 2) == 0;
  std::size_t limit = (data[2] & 4) ? 6 : 40;
  int wrapBits = (data[2] >> 3) & 3;
  Wrap wrap = wrapBits == 1 ? Wrap::kTmux : wrapBits == 2 ? Wrap::kScreen : Wrap::kXterm;
  int height = addressing && (data[2] & 32) ? 2 + data[1] % 6 : 0;
  Play play(width, start, utf8, addressing, wrap, height, widths);
  play.limit = limit;
  LineEditor editor(LineEditor::Options{std::string(start, '>'), width, limit, utf8, addressing,
                                        &widths, height});
  play.screen.write(editor.start());
  long now = 0;
  bool pasting = false;
  for (std::size_t i = 3; i < size && editor.state() == LineEditor::State::kEditing; ++i) {
    std::uint8_t b = data[i];
    TerminalKey key{Code::kByte, b, pasting};
    now += 20;
    switch (b) {
      case 0xF6:
        if (i + 1 >= size) continue;
        switch (data[++i] % 7) {
          case 0:
            key = TerminalKey{Code::kWordLeft};
            break;
          case 1:
            key = TerminalKey{Code::kWordRight};
            break;
          case 2:
            key = TerminalKey{Code::kDeleteWordBack};
            break;
          case 3:
            key = TerminalKey{Code::kPasteStart};
            pasting = true;
            break;
          case 4:
            key = TerminalKey{Code::kPasteEnd};
            pasting = false;
            break;
          case 5:
            key = TerminalKey{Code::kDeleteWord};
            break;
          default:
            now += LineEditor::kBellQuietMs;
            continue;
        }
        break;
      case 0xF7:
        if (i + 1 < size) {
          play.width = 2 + data[++i] % 30;
          play.show(editor.resize(play.width, height), editor, true);
        }
        continue;
      case 0xF8:
        key = TerminalKey{Code::kLeft};
        break;
      case 0xF9:
        key = TerminalKey{Code::kRight};
        break;
      case 0xFA:
        key = TerminalKey{Code::kHome};
        break;
      case 0xFB:
        key = TerminalKey{Code::kEnd};
        break;
      case 0xFC:
        key = TerminalKey{Code::kDelete};
        break;
      case 0xFD:
        key = TerminalKey{Code::kEsc};
        break;
      case 0xFE:
        key = TerminalKey{Code::kOther};
        break;
      case 0xFF:
        play.show(editor.redraw(), editor, true);
        continue;
      default:
        break;
    }
    int bellsBefore = play.screen.bells;
    std::string out = editor.apply(key, now);
    if (out.find('\a') != std::string::npos) DIRVEX_FUZZ_CHECK(editor.refused());
    play.show(out, editor, false);
    DIRVEX_FUZZ_CHECK(play.screen.bells - bellsBefore <= 1);
  }
  return 0;
}
