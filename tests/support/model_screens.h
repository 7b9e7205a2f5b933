// What the model terminals show of the bytes a run sent: the checks that
// the pty runs and the scripted runs of the dialogue share.
#ifndef DIRVEX_TESTS_SUPPORT_MODEL_SCREENS_H_
#define DIRVEX_TESTS_SUPPORT_MODEL_SCREENS_H_

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/model_terminal.h"
#include "terminal/cell_width.h"

namespace dirvex::testing {

// The rows of a terminal of `width` columns that was sent `bytes`, blanks
// at their ends cut off (a model terminal: wide characters, the deferred
// wrap, the editor's cursor moves).
inline std::vector<std::string> rows(const std::string& bytes, int width) {
  static const CellWidths widths;
  ModelTerminal screen(width, widths);
  screen.write(bytes);
  EXPECT_EQ(screen.faults, "");
  std::vector<std::string> out;
  for (int r = 0; r < screen.rows(); ++r) {
    out.push_back(
        screen.text(static_cast<std::size_t>(r * width), static_cast<std::size_t>(width)));
  }
  return out;
}

// The last row of the screen that starts with `prefix`, or "<none>".
inline std::string rowStarting(const std::string& bytes, int width, const std::string& prefix) {
  std::vector<std::string> all = rows(bytes, width);
  for (auto r = all.rbegin(); r != all.rend(); ++r) {
    if (r->rfind(prefix, 0) == 0) return *r;
  }
  return "<none>";
}

// On the xterm, tmux and screen models of a terminal of `width` columns
// that was sent `bytes`: the cursor stands at the start of a row, out of
// the wrap, below a row that reads `rowAbove`.
inline void expectCursorAtARowStart(const std::string& bytes, int width,
                                    const std::string& rowAbove) {
  static const CellWidths widths;
  const auto w = static_cast<std::size_t>(width);
  for (auto wrap :
       {ModelTerminal::Wrap::kXterm, ModelTerminal::Wrap::kTmux, ModelTerminal::Wrap::kScreen}) {
    SCOPED_TRACE(static_cast<int>(wrap));
    ModelTerminal screen(width, widths, true, wrap);
    screen.write(bytes);
    EXPECT_EQ(screen.faults, "");
    EXPECT_FALSE(screen.wrapPending());
    EXPECT_EQ(screen.cursorCell() % w, 0U);
    ASSERT_GE(screen.cursorCell(), w);
    EXPECT_EQ(screen.text(screen.cursorCell() - w, w), rowAbove);
  }
}

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_MODEL_SCREENS_H_
