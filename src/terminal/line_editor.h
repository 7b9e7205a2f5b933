// The reply editor of a terminal: takes keys, keeps the reply and tells
// what to write to the screen. Pure: it does no I/O of its own, and takes
// the cell widths of characters from a table it is given.
//
// The reply is a string of bytes, taken as they stand, shown one glyph at a
// time. On a UTF-8 terminal a well-formed character is one glyph of the
// cells it takes (two for a wide one; a combining mark joins the glyph
// before it), and any other byte is a glyph of its own shown as "?"; on an
// 8-bit terminal every byte is a glyph. A Tab shows as ^I, one glyph of two
// cells, in reverse video where the terminal has escape sequences; other
// control bytes show as a blank.
// Editing moves and deletes whole glyphs, so half of a character is never
// on the screen.
//
// The reply follows its label (the text already on its screen line, which
// starts at the line's first column) and wraps at the width as the terminal
// wraps it: a wide character that does not fit the rest of a row goes to
// the next one. A reply holding a character whose cells terminals differ
// about is drawn from its first row on every edit, and where the table
// cannot tell its cells at all, in rows the editor breaks, short enough
// for the most cells a terminal may give. The cursor is moved with relative escape sequences, so
// the reply stays editable across the wrap. Terminals disagree about where the cursor stands after
// a glyph written to a row's last column (the deferred wrap), so no move ever counts from there:
// such a write is followed by a carriage return, and a line feed when the cursor belongs on the
// next row. Only at the end of a reply, when only a line end follows, does the cursor wait in the
// wrap behind a reply that fills its row, so that the line end gives no empty line.
//
// A reply taller than the window: the editor knows the rows that scrolled
// off the top (the window holds the last `height` rows written). To edit
// there it scrolls the window back down with reverse index (ESC M) at its
// top row and draws the rows that come in; rows that come in at the bottom
// again are drawn the same way.
//
// Without cursor addressing (a dumb terminal) it moves forward by
// reprinting and back by backspaces within a row; an edit that would move
// back over a row start (or out of the deferred wrap) reprints the label
// and the reply on a fresh line instead.
//
// Keys (one table, kBindings in the .cc, maps them to commands): Enter ends
// the reply and Ctrl-C breaks it off; Left, Right, Home, End, Ctrl-B,
// Ctrl-F, Ctrl-A, Ctrl-E move; Alt-B, Alt-F, Ctrl-Left and Ctrl-Right move
// by words of letters and digits (every character beyond ASCII counts as a
// letter); Backspace, Delete and Ctrl-D delete a character; Ctrl-K cuts to
// the end, Ctrl-U back to the start, Ctrl-W back to the previous blank or
// "/", Alt-Backspace back to the previous character that is no letter or
// digit, Alt-D to the end of the word; Ctrl-Y puts back what was cut last
// (one kill buffer; cuts made one after another are put back together);
// Ctrl-T swaps the two characters before the cursor (at the end) or
// around it; Ctrl-L clears the screen and shows the label and the reply
// at its top; Ctrl-_ undoes the last edit (typing in a row, or a paste, is
// one edit); Esc clears. A bracketed paste is inserted as text, its line
// ends and other control characters but Tab left out, up to the limit. A
// key refused at the limit rings the bell once, until a key is taken or
// kBellQuietMs pass without a key, and a paste rings at most once.
#ifndef DIRVEX_TERMINAL_LINE_EDITOR_H_
#define DIRVEX_TERMINAL_LINE_EDITOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_width.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_tracker.h"

namespace dirvex {

class LineEditor {
 public:
  enum class State { kEditing, kDone, kBreak };

  struct Options {
    std::string label;  // what precedes the reply on its line, already shown
    int width = 80;
    std::size_t maxLength = 255;
    bool utf8 = true;
    bool cursorAddressing = true;
    const CellWidths* widths = nullptr;  // nullptr: the built-in table
    int height = 0;                      // the window's rows; 0: not known, none scrolls away
  };

  // How long without a key lets a refused key ring again.
  static constexpr long kBellQuietMs = 500;

  explicit LineEditor(const Options& options);

  // Applies one key, which came at `nowMs` (any steady clock), and returns
  // the bytes to write to the screen: echo and cursor moves, or a BEL for
  // a key that would make the reply longer than maxLength. Enter ends the
  // reply (kDone); Ctrl-C breaks it off (kBreak). Either leaves the cursor
  // behind the text; when the text fills its row exactly, the cursor waits
  // in the deferred wrap, so that a line end brings it to the start of the
  // next row.
  std::string apply(const TerminalKey& key, long nowMs = 0);

  // What to write before the first key: behind a label that fills its row
  // exactly, the cursor goes on to the start of the next row, so that it
  // does not wait in the deferred wrap; else nothing.
  std::string start();

  // Shows the label and the reply again on a fresh line, with the cursor
  // where it was; for when the screen no longer shows them as the editor
  // left them (a resize, a stop and resume).
  std::string redraw();

  // Takes the ended reply off the screen and leaves the cursor where it
  // started, behind the label; text() stays as it is.
  std::string erase();

  // The terminal's size changed: shows the label and the reply in the new
  // width, as redraw() does.
  std::string resize(int width, int height = 0);

  // True when the label and the reply stand in one row, and the cursor
  // behind them is not in the deferred wrap.
  bool oneRow() const { return endCell() < screen_.width(); }

  // True when the last key was refused (rung for or not).
  bool refused() const { return refused_; }

  State state() const { return state_; }
  const std::string& text() const { return text_; }
  // The cursor's byte index in text().
  std::size_t cursor() const { return cursor_; }

  // Where the terminal's cursor stands: a cell counted from the start of
  // the label's line (row * width + column), and whether it waits in the
  // deferred wrap, at the last column of the row before that cell.
  std::size_t terminalCell() const { return screen_.cell(); }
  bool terminalWrapPending() const { return screen_.wrapPending(); }

  // What a key does.
  enum class Command {
    kNone,
    kInsert,
    kEnter,
    kBreak,
    kLeft,
    kRight,
    kHome,
    kEnd,
    kWordLeft,
    kWordRight,
    kBackspace,
    kDelete,
    kKillToEnd,
    kKillToStart,
    kKillToBlank,
    kKillWordBack,
    kKillWord,
    kYank,
    kTranspose,
    kClearScreen,
    kUndo,
    kClear,
    kPasteMarker,
  };
  // The command of a key that is not pasted.
  static Command commandOf(const TerminalKey& key);

 private:
  // The bell for refused keys: it rings once for keys refused in a row,
  // and again after a key taken or after kBellQuietMs without a key.
  class Bell {
   public:
    // A key came at `nowMs`.
    void keyAt(long nowMs);
    // Refuses the key: true when the BEL is to be written.
    bool ring();
    // A key was taken.
    void quiet() { rang_ = false; }

   private:
    bool rang_ = false;
    long lastKeyAt_ = 0;
  };

  // A bracketed paste: once a byte does not fit, the rest is refused.
  struct Paste {
    bool full = false;
  };

  // The reply as it was before an edit, for undo.
  struct Snapshot {
    std::string text;
    std::size_t cursor = 0;
  };
  static constexpr std::size_t kUndoSteps = 256;

  // One glyph: its bytes in the label or the text, what is written for it,
  // the blank cells before it (a wide glyph pushed to the next row), where
  // it starts and how many cells it takes.
  struct Glyph {
    std::size_t begin = 0;
    std::size_t length = 0;
    std::string shown;
    std::size_t pad = 0;
    std::size_t cell = 0;
    std::size_t cells = 1;
    // Terminals differ in the cells they give it: a character the width
    // table cannot tell, or emoji joined by U+200D.
    bool unsure = false;
    std::size_t extra = 0;  // cells a terminal may give it beyond `cells`
    // It starts a row of the editor's own: a line end, not blanks, goes
    // before it (see layout()).
    bool breaks = false;
  };

  // The glyphs of the label and the reply, placed in cells.
  std::vector<Glyph> layout() const;
  // Appends the glyphs of `bytes`, not yet placed.
  void segment(std::string_view bytes, bool isLabel, std::vector<Glyph>& out) const;
  // The cell behind the last glyph.
  std::size_t endCell() const;
  // The reply glyph starting at `byteIndex`, or the glyph count at the end.
  std::size_t glyphAt(std::size_t byteIndex) const;
  // The cell of the reply glyph starting at `byteIndex`, or endCell().
  std::size_t cellOfByte(std::size_t byteIndex) const;
  std::size_t rowOf(std::size_t cell) const { return screen_.rowOf(cell); }
  std::size_t rowStart(std::size_t row) const { return screen_.rowStart(row); }

  // Runs `command` for `key`.
  void run(Command command, const TerminalKey& key, std::string& out);
  // Rewrites the screen from glyph `from` on, down to row `lastRow`.
  void write(std::size_t from, std::size_t lastRow, std::string& out);
  // Writes glyph `g`, and the blanks before it, where the cursor stands;
  // before a glyph that starts a row of the editor's own, a line end, and
  // the blanks only unless the rows below the cursor are `cleared`.
  void put(const Glyph& g, std::string& out, bool cleared = false);
  // Without cursor addressing: moves to `cell` forward by reprinting, back
  // by backspaces, or by reprinting on a fresh line.
  void moveDumb(std::size_t cell, std::string& out);
  // Out of the deferred wrap to the start of the next row.
  void leaveWrapDown(std::string& out);
  // Shows the label and the reply again from the cursor's row start, the
  // cursor at the editor's.
  void drawAll(std::string& out);
  // True when the screen may not show the glyphs in the cells counted for
  // them (holdsUnsure()), and the reply fits the window.
  bool unsure() const;
  bool holdsUnsure() const;
  // True when the label and the reply fit the window, and `screen` (the
  // screen as it stands) still shows the label's first row, which the
  // cursor can go back up to by escape sequences.
  bool fitsWindow(const ScreenTracker& screen) const;
  // Shows the label and the reply anew from the label's row, `cursorRow`
  // rows up, and puts the cursor behind what comes before it by writing
  // that again: where a glyph's cells are not known, no move counts over it.
  void drawFromFirstRow(std::size_t cursorRow, std::string& out);
  // Takes the cursor from row `cursorRow` back to the label's first
  // column by a carriage return and a move up.
  void backToFirstRow(std::size_t cursorRow, std::string& out);
  // Moves the terminal's cursor to `cell`, bringing its row into the
  // window first. A cursor in the deferred wrap before `cell` stays there
  // unless `leaveWrap`.
  void moveCursor(std::size_t cell, bool leaveWrap, std::string& out);
  // Scrolls the window until it shows `row`, and draws the rows that come in.
  void reveal(std::size_t row, std::string& out);
  // Draws the glyphs of rows `first` to `last`, which are blank.
  void drawRows(std::size_t first, std::size_t last, std::string& out);
  // Moves the terminal's cursor to the editor's.
  void placeCursor(bool holdWrap, std::string& out);
  // Makes `text` the reply and shows what changed.
  void setText(std::string text, std::size_t cursor, std::string& out);
  // Replaces bytes `from` to `to` with `bytes`, or refuses.
  void replace(std::size_t from, std::size_t to, std::string_view bytes, std::string& out);
  // Refuses the key, with a BEL unless one rang for the keys before.
  void refuse(std::string& out);
  // Cuts bytes `from` to `to` into the kill buffer, `before` when the cut
  // goes back from the cursor.
  void kill(std::size_t from, std::size_t to, bool before, std::string& out);
  // Swaps two glyphs before or around the cursor.
  void transpose(std::string& out);
  // Puts back the reply as it was before the last edit.
  void undo(std::string& out);
  // Inserts a typed or pasted byte.
  void insertByte(std::uint8_t b, std::string& out);
  // Moves the cursor to the glyph boundary `byteIndex`.
  void moveTo(std::size_t byteIndex, std::string& out);
  // Inserts the bytes of an unfinished character as bytes of their own.
  void flushPending(std::string& out);
  // Takes note of the key's `command` done: the reply as it was `before`
  // becomes an undo step unless the key continued the edit before.
  void noteEdit(Snapshot before, Command command, bool pasted);
  // What every key ends with; returns `out`. A paste's `marker` is no key
  // taken.
  std::string endKey(bool marker, std::string& out);
  // Takes one pasted byte.
  void pasteByte(std::uint8_t b, std::string& out);
  // The glyph boundaries before and behind the one at `byteIndex`.
  std::size_t previousGlyph(std::size_t byteIndex) const;
  std::size_t nextGlyph(std::size_t byteIndex) const;
  // The byte index of glyph `k`, or the text's end.
  std::size_t byteOfGlyph(std::size_t k) const;
  // The first byte of reply glyph `k`.
  std::uint8_t leadOf(std::size_t k) const;
  // The start of the word before `byteIndex`: back over separators, then
  // back to the next one. `separator` tells them by their first byte.
  std::size_t wordStart(std::size_t byteIndex, bool (*separator)(std::uint8_t)) const;
  // The end of the word behind `byteIndex`, words as for Alt-Backspace.
  std::size_t wordEnd(std::size_t byteIndex) const;

  Options options_;
  CellWidths builtIn_;
  ScreenTracker screen_;
  std::string text_;
  std::size_t cursor_ = 0;  // a byte index at a glyph boundary
  std::string pending_;     // the first bytes of a UTF-8 character
  State state_ = State::kEditing;
  bool refused_ = false;
  std::vector<Glyph> glyphs_;  // as the screen shows them
  std::size_t labelGlyphs_ = 0;
  Bell bell_;
  Paste paste_;
  std::string killed_;  // the kill buffer
  std::vector<Snapshot> undo_;
  Command last_ = Command::kNone;  // the command of the last key taken
  bool lastPasted_ = false;        // and whether it was pasted
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_LINE_EDITOR_H_
