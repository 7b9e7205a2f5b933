// The reply editor of a terminal: takes keys, keeps the reply and tells
// what to write to the screen. Pure: it does no I/O of its own, and takes
// the cell widths of characters from a table it is given.
//
// Three parts do its work: the reply's bytes, cursor, kill buffer and undo
// steps (ReplyBuffer), where its glyphs stand on the screen (ReplyLayout:
// how they show, how they wrap) and what to write to keep the screen in
// step (ReplyRenderer). Editing moves and deletes whole glyphs, so half of
// a character is never on the screen. The editor maps keys to commands and
// runs them; it holds the bytes of a character not yet complete, the bell
// and the state of a paste.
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
#include "terminal/reply_buffer.h"
#include "terminal/reply_layout.h"
#include "terminal/reply_renderer.h"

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

  // What leaves the label and the reply on the screen in full, as they
  // stand, the cursor behind them as at Enter, for a stop: what the shell
  // writes then goes below them, and the scrollback holds them once. The
  // editor's view of the screen stays as it is; after the stop it shows
  // the reply again on a fresh line (redraw()).
  std::string stopLayout() const;

  // Takes the ended reply off the screen and leaves the cursor where it
  // started, behind the label; text() stays as it is.
  std::string erase();

  // The terminal's size changed: shows the label and the reply in the new
  // width, as redraw() does.
  std::string resize(int width, int height = 0);

  // True when the label and the reply stand in one row, and the cursor
  // behind them is not in the deferred wrap.
  bool oneRow() const { return renderer_.shown().endCell() < renderer_.screen().width(); }

  // True when the last key was refused (rung for or not).
  bool refused() const { return refused_; }

  State state() const { return state_; }
  const std::string& text() const { return buffer_.text(); }
  // The cursor's byte index in text().
  std::size_t cursor() const { return buffer_.cursor(); }

  // Where the terminal's cursor stands: a cell counted from the start of
  // the label's line (row * width + column), and whether it waits in the
  // deferred wrap, at the last column of the row before that cell.
  std::size_t terminalCell() const { return renderer_.screen().cell(); }
  bool terminalWrapPending() const { return renderer_.screen().wrapPending(); }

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

  // The layout of `text` behind the label.
  ReplyLayout layoutOf(std::string_view text) const;
  // Lays out the reply as the buffer holds it, puts the cursor at the
  // glyph boundary at or behind `cursor`, and shows what changed.
  void show(std::size_t cursor, std::string& out);
  // Runs `command` for `key`.
  void run(Command command, const TerminalKey& key, std::string& out);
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
  // What every key ends with; returns `out`. A paste's `marker` is no key
  // taken.
  std::string endKey(bool marker, std::string& out);
  // Takes one pasted byte.
  void pasteByte(std::uint8_t b, std::string& out);

  Options options_;
  ReplyBuffer buffer_;
  ReplyLayout layout_;  // of the label and the reply in the buffer
  ReplyRenderer renderer_;
  std::string pending_;  // the first bytes of a UTF-8 character
  State state_ = State::kEditing;
  bool refused_ = false;
  Bell bell_;
  Paste paste_;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_LINE_EDITOR_H_
