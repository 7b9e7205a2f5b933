// The reply editor played on a model terminal with the deferred wrap and
// wide and combining characters. After every key: the reply within its
// limit, the cursor on a glyph boundary, the screen showing exactly the
// reply from its start cell, and the terminal's cursor where the editor
// has it.
//
// Input: a byte for the width, one for the label's length, one of flags
// (bit 0: 8-bit terminal, bit 1: no cursor addressing, bit 2: a short
// limit), then one byte a key: 0xF8 to 0xFF are Left, Right, Home, End,
// Delete, Esc, F1 taking an Esc back, and a redraw; 0xF7 and the next
// byte resize the terminal; every other byte is typed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "support/model_terminal.h"
#include "terminal/line_editor.h"

namespace {

using dirvex::CellWidths;
using dirvex::LineEditor;
using dirvex::TerminalKey;
using dirvex::testing::ModelTerminal;
using Code = TerminalKey::Code;

struct Play {
  int width;
  std::size_t start;
  bool utf8;
  bool addressing;
  const CellWidths& widths;
  ModelTerminal screen;

  Play(int w, std::size_t s, bool u, bool a, const CellWidths& table)
      : width(w), start(s), utf8(u), addressing(a), widths(table), screen(a ? w : 4096, table, u) {
    screen.write(std::string(start, '>'));
  }

  std::size_t limit = 0;  // the reply's longest length

  // Shows `out`, which starts on a fresh line when `fresh`, and checks.
  void show(const std::string& out, const LineEditor& editor, bool fresh) {
    if (!addressing) DIRVEX_FUZZ_CHECK(out.find('\x1b') == std::string::npos);
    if (fresh) {
      DIRVEX_FUZZ_CHECK(out.compare(0, 2, "\r\n") == 0);
      screen = ModelTerminal(addressing ? width : 4096, widths, utf8);
      screen.write(out.substr(2));
    } else {
      screen.write(out);
    }
    DIRVEX_FUZZ_CHECK(screen.faults.empty());
    DIRVEX_FUZZ_CHECK(editor.text().size() <= limit);
    auto w = static_cast<std::size_t>(addressing ? width : 4096);
    dirvex::testing::Reference ref =
        dirvex::testing::referenceCells(editor.text(), start, w, utf8, widths);
    DIRVEX_FUZZ_CHECK(screen.cells(0, start) == std::vector<std::string>(start, ">"));
    std::vector<std::string> want = ref.cells;
    want.resize(want.size() + 8, " ");
    DIRVEX_FUZZ_CHECK(screen.cells(start, want.size()) == want);
    std::optional<std::size_t> cell =
        dirvex::testing::cursorCell(ref, editor.cursor(), editor.text().size());
    DIRVEX_FUZZ_CHECK(cell.has_value());
    std::size_t terminal = screen.cursorCell() + (screen.wrapPending() ? 1 : 0);
    DIRVEX_FUZZ_CHECK(terminal == *cell);
    DIRVEX_FUZZ_CHECK(terminal == editor.terminalCell());
    DIRVEX_FUZZ_CHECK(screen.wrapPending() == editor.terminalWrapPending());
    // The wrap is waited in only behind the end of the reply.
    DIRVEX_FUZZ_CHECK(!screen.wrapPending() || editor.cursor() == editor.text().size());
  }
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
  Play play(width, start, utf8, addressing, widths);
  play.limit = limit;
  LineEditor editor(
      LineEditor::Options{std::string(start, '>'), width, limit, utf8, addressing, &widths});
  bool afterEsc = false;
  for (std::size_t i = 3; i < size && editor.state() == LineEditor::State::kEditing; ++i) {
    std::uint8_t b = data[i];
    TerminalKey key{Code::kByte, b};
    switch (b) {
      case 0xF7:
        if (i + 1 < size && addressing) {
          play.width = 2 + data[++i] % 30;
          play.show(editor.resize(play.width), editor, true);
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
        key = TerminalKey{Code::kOther, 0, afterEsc};
        break;
      case 0xFF:
        play.show(editor.redraw(), editor, true);
        continue;
      default:
        break;
    }
    afterEsc = key.code == Code::kEsc;
    std::string out = editor.apply(key);
    DIRVEX_FUZZ_CHECK(editor.refused() == (out.find('\a') != std::string::npos));
    play.show(out, editor, false);
  }
  return 0;
}
