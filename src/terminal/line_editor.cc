/*
 * Turns one decoded key at a time into an edit of the reply and into the bytes that bring the
 * screen in step. apply() is the way in: it looks up the command, joins multi-byte characters,
 * lets run() change the buffer or the cursor, and hands the buffer a snapshot taken before the
 * edit for undo. Text changes go through show(), which lays the reply out anew before the renderer
 * compares it with the screen, while plain cursor moves keep the layout. The renderer's record of
 * the screen runs ahead of the terminal until the returned bytes are written, so they must be
 * written in full and in order.
 */
#include "terminal/line_editor.h"

#include <utility>

#include "terminal/utf8.h"

namespace dirvex {

namespace {

using Code = TerminalKey::Code;
using Command = LineEditor::Command;

// Keeps the low five bits, as a terminal does for Ctrl: 'C' is 0x43 and gives 0x03, '_' is 0x5F
// and gives 0x1F.
constexpr std::uint8_t ctrl(char c) { return static_cast<std::uint8_t>(c & 0x1F); }

struct Binding {
  Code code;
  std::uint8_t byte;  // for kByte
  Command command;
};

// Every key the editor knows and what it does. A byte not listed is typed
// when it is Tab or no control character, and does nothing otherwise.
constexpr Binding kBindings[] = {
    {Code::kByte, '\r', Command::kEnter},
    {Code::kByte, '\n', Command::kEnter},
    {Code::kByte, ctrl('C'), Command::kBreak},
    {Code::kLeft, 0, Command::kLeft},
    {Code::kByte, ctrl('B'), Command::kLeft},
    {Code::kRight, 0, Command::kRight},
    {Code::kByte, ctrl('F'), Command::kRight},
    {Code::kHome, 0, Command::kHome},
    {Code::kByte, ctrl('A'), Command::kHome},
    {Code::kEnd, 0, Command::kEnd},
    {Code::kByte, ctrl('E'), Command::kEnd},
    {Code::kWordLeft, 0, Command::kWordLeft},
    {Code::kWordRight, 0, Command::kWordRight},
    {Code::kByte, 0x7F, Command::kBackspace},
    {Code::kByte, ctrl('H'), Command::kBackspace},
    {Code::kDelete, 0, Command::kDelete},
    {Code::kByte, ctrl('D'), Command::kDelete},
    {Code::kByte, ctrl('K'), Command::kKillToEnd},
    {Code::kByte, ctrl('U'), Command::kKillToStart},
    {Code::kByte, ctrl('W'), Command::kKillToBlank},
    {Code::kDeleteWordBack, 0, Command::kKillWordBack},
    {Code::kDeleteWord, 0, Command::kKillWord},
    {Code::kByte, ctrl('Y'), Command::kYank},
    {Code::kByte, ctrl('T'), Command::kTranspose},
    {Code::kByte, ctrl('L'), Command::kClearScreen},
    {Code::kByte, ctrl('_'), Command::kUndo},
    {Code::kEsc, 0, Command::kClear},
    {Code::kPasteStart, 0, Command::kPasteMarker},
    {Code::kPasteEnd, 0, Command::kPasteMarker},
};

bool isKill(Command c) {
  return c == Command::kKillToEnd || c == Command::kKillToStart || c == Command::kKillToBlank ||
         c == Command::kKillWordBack || c == Command::kKillWord;
}

// A letter or digit; every character beyond ASCII is taken as a letter.
bool wordByte(std::uint8_t b) {
  // The test works on single bytes, so the lead and the continuation bytes of a UTF-8 character
  // all count as part of a word and never split it.
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
}

// The layout's word searches take a test for what stops them, hence the negated form.
bool notWordByte(std::uint8_t b) { return !wordByte(b); }

// What Ctrl-W stops at: a blank or the directory separator.
bool blankOrSlash(std::uint8_t b) { return b == ' ' || b == '\t' || b == '/'; }

// What the key of `command` did, for undo and the kill buffer.
ReplyBuffer::Edit editOf(Command command, bool pasted) {
  // The answer depends on the command alone, even when the key was refused or changed nothing.
  if (command == Command::kInsert)
    return pasted ? ReplyBuffer::Edit::kPasted : ReplyBuffer::Edit::kTyped;
  if (command == Command::kUndo) return ReplyBuffer::Edit::kUndo;
  if (isKill(command)) return ReplyBuffer::Edit::kCut;
  return ReplyBuffer::Edit::kOther;
}

}  // namespace

LineEditor::Command LineEditor::commandOf(const TerminalKey& key) {
  for (const Binding& b : kBindings) {
    // Keys other than kByte match by code alone; their 0 in the table is a filler, not a byte to
    // compare.
    if (b.code == key.code && (key.code != Code::kByte || b.byte == key.byte)) return b.command;
  }
  // Only bytes the table did not claim get here, so 0x7F is already Backspace, and bytes from 0x80
  // up count as text.
  if (key.code == Code::kByte && (key.byte == '\t' || key.byte >= 0x20)) return Command::kInsert;
  // The application keypad gives its characters, and its Enter ends the reply.
  if (key.code == Code::kKeypad) return key.byte == '\r' ? Command::kEnter : Command::kInsert;
  return Command::kNone;
}

void LineEditor::Bell::keyAt(long nowMs) {
  // The quiet time runs from the last key, not from the last BEL. With refused keys at 1000, 1400
  // and 1900 ms, the first rings, the second is silent, and the third rings again because 500 ms
  // passed; a key held down at a faster repeat stays silent.
  if (nowMs - lastKeyAt_ >= kBellQuietMs) rang_ = false;
  lastKeyAt_ = nowMs;
}

bool LineEditor::Bell::ring() {
  bool ring = !rang_;
  rang_ = true;
  return ring;
}

// layoutOf() reads options_, and the renderer is built from layout_, so the members must stay
// declared in the order options_, layout_, renderer_.
LineEditor::LineEditor(const Options& options)
    : options_(options),
      buffer_(options.maxLength),
      layout_(layoutOf({})),
      renderer_(options.width, options.height, options.cursorAddressing, layout_) {
  // The size is taken back from the renderer, so that later layouts wrap at the width its screen
  // record uses.
  options_.width = static_cast<int>(renderer_.screen().width());
  options_.height = static_cast<int>(renderer_.screen().height());
}

ReplyLayout LineEditor::layoutOf(std::string_view text) const {
  ReplyLayout::Options o;
  // The constructor calls this before the width is settled; a negative width cast to size_t would
  // become a huge one.
  o.width = static_cast<std::size_t>(options_.width > 0 ? options_.width : 80);
  o.utf8 = options_.utf8;
  o.addressing = options_.cursorAddressing;
  o.widths = options_.widths;
  return ReplyLayout(options_.label, text, o);
}

std::string LineEditor::start() {
  std::string out;
  renderer_.start(out);
  return out;
}

void LineEditor::show(std::size_t cursor, std::string& out) {
  // The layout must come first: an edit can move glyph boundaries, and the cursor has to land on
  // one of the new text.
  layout_ = layoutOf(buffer_.text());
  buffer_.setCursor(layout_.boundaryFrom(cursor));
  renderer_.update(layout_, buffer_.cursor(), out);
}

void LineEditor::refuse(std::string& out) {
  // Set even when the bell stays silent, since apply() and endKey() judge by it whether the key
  // was taken.
  refused_ = true;
  if (bell_.ring()) out += '\a';
}

void LineEditor::replace(std::size_t from, std::size_t to, std::string_view bytes,
                         std::string& out) {
  if (!buffer_.replace(from, to, bytes)) return refuse(out);
  show(buffer_.cursor(), out);
}

void LineEditor::kill(std::size_t from, std::size_t to, bool before, std::string& out) {
  // Nothing to cut is no refusal: Ctrl-K at the end of the reply has from == to, leaves the kill
  // buffer as it was and does not ring.
  if (from >= to) return;
  buffer_.kill(from, to, before);
  show(buffer_.cursor(), out);
}

void LineEditor::transpose(std::string& out) {
  const std::vector<Glyph>& glyphs = layout_.glyphs();
  std::size_t k = layout_.glyphAt(buffer_.cursor());
  if (k == glyphs.size()) --k;  // at the end: the last two
  // The glyph list starts with the label's, so k - 1 must still be a glyph of the reply. With 2
  // label glyphs and "abc", cursor 1 gives k = 3 and "bac", while cursor 0 gives k = 2 and is
  // refused. An empty list makes the --k above wrap to a huge value, which the second test
  // catches.
  if (k <= layout_.labelGlyphs() || k >= glyphs.size()) return refuse(out);
  const Glyph& a = glyphs[k - 1];
  const Glyph& b = glyphs[k];
  const std::string& text = buffer_.text();
  std::string swapped = text.substr(0, a.begin) + text.substr(b.begin, b.length) +
                        text.substr(a.begin, a.length) + text.substr(b.begin + b.length);
  // Both glyphs keep their total length, so this byte lies behind the swapped pair. It is worked
  // out before show() replaces the layout that a and b refer to.
  std::size_t cursor = b.begin + b.length;
  buffer_.set(std::move(swapped), cursor);
  show(cursor, out);
}

void LineEditor::undo(std::string& out) {
  if (!buffer_.undo()) return refuse(out);
  show(buffer_.cursor(), out);
}

void LineEditor::moveTo(std::size_t byteIndex, std::string& out) {
  // No new layout is needed, as the text stays the same; the caller must pass a glyph boundary.
  buffer_.setCursor(byteIndex);
  renderer_.place(byteIndex, false, out);
}

// Inserts the bytes of an unfinished UTF-8 character one by one.
void LineEditor::flushPending(std::string& out) {
  std::string bytes;
  // pending_ is emptied first, and each byte then meets the limit by itself, so the first may go
  // in and the next be refused.
  bytes.swap(pending_);
  for (char c : bytes) replace(buffer_.cursor(), buffer_.cursor(), std::string_view(&c, 1), out);
}

std::string LineEditor::redraw() {
  std::string out = "\r\n";
  if (options_.cursorAddressing) out += "\x1b[J";
  // Laid out anew because resize() may have changed the width since the last layout.
  layout_ = layoutOf(buffer_.text());
  renderer_.drawAll(layout_, buffer_.cursor(), state_ != State::kEditing, out);
  return out;
}

std::string LineEditor::stopLayout() const {
  // finish() works on a copy, so the editor's own record still describes the screen as it was
  // before the stop.
  ReplyRenderer renderer = renderer_;
  std::string out;
  renderer.finish(buffer_.text().size(), out);
  return out;
}

std::string LineEditor::erase() {
  std::string out;
  renderer_.erase(layoutOf({}), out);
  buffer_.setCursor(buffer_.text().size());
  return out;
}

std::string LineEditor::resize(int width, int height) {
  // The options must change before redraw(), whose layout reads the width from them.
  options_.width = width > 0 ? width : 80;
  options_.height = height > 0 ? height : 0;
  renderer_.resize(options_.width, options_.height);
  return redraw();
}

void LineEditor::insertByte(std::uint8_t b, std::string& out) {
  // A lead byte is only held and echoes nothing; apply() adds the bytes that follow. For C3 A9, C3
  // waits here and A9 completes the character.
  if (options_.utf8 && utf8Length(b) > 1) {
    pending_ += static_cast<char>(b);
  } else {
    char c = static_cast<char>(b);
    replace(buffer_.cursor(), buffer_.cursor(), std::string_view(&c, 1), out);
  }
}

// A paste is text: its line ends and other control characters but Tab
// are left out; once a byte does not fit, the rest of the paste is refused.
void LineEditor::pasteByte(std::uint8_t b, std::string& out) {
  if (b < 0x20 && b != '\t') return;
  if (b == 0x7F) return;
  if (paste_.full) {
    // Set directly instead of through refuse(), so that a slow paste cannot ring again after a
    // quiet spell.
    refused_ = true;
    return;
  }
  insertByte(b, out);
}

void LineEditor::run(Command command, const TerminalKey& key, std::string& out) {
  // Read after apply() has flushed any held bytes, so both values include them.
  const std::size_t cursor = buffer_.cursor();
  const std::size_t size = buffer_.text().size();
  switch (command) {
    case Command::kNone:
      return;  // other keys are never text
    case Command::kInsert:
      return key.pasted ? pasteByte(key.byte, out) : insertByte(key.byte, out);
    case Command::kEnter:
    case Command::kBreak:
      buffer_.setCursor(size);
      renderer_.finish(size, out);
      state_ = command == Command::kBreak ? State::kBreak : State::kDone;
      return;
    case Command::kLeft:
      // At the edge the key does nothing but still counts as taken, which lets the bell ring
      // again.
      if (cursor > 0) moveTo(layout_.previousGlyph(cursor), out);
      return;
    case Command::kRight:
      if (cursor < size) moveTo(layout_.nextGlyph(cursor), out);
      return;
    case Command::kHome:
      return moveTo(0, out);
    case Command::kEnd:
      return moveTo(size, out);
    case Command::kWordLeft:
      return moveTo(layout_.wordStart(cursor, notWordByte), out);
    case Command::kWordRight:
      return moveTo(layout_.wordEnd(cursor, notWordByte), out);
    case Command::kBackspace:
      if (cursor > 0) replace(layout_.previousGlyph(cursor), cursor, {}, out);
      return;
    case Command::kDelete:
      if (cursor < size) replace(cursor, layout_.nextGlyph(cursor), {}, out);
      return;
    case Command::kKillToEnd:
      return kill(cursor, size, false, out);
    case Command::kKillToStart:
      return kill(0, cursor, true, out);
    case Command::kKillToBlank:
      return kill(layout_.wordStart(cursor, blankOrSlash), cursor, true, out);
    case Command::kKillWordBack:
      return kill(layout_.wordStart(cursor, notWordByte), cursor, true, out);
    case Command::kKillWord:
      return kill(cursor, layout_.wordEnd(cursor, notWordByte), false, out);
    case Command::kYank:
      // The cut text goes in with a single call, so it is taken or refused as a whole.
      if (!buffer_.killed().empty()) replace(cursor, cursor, buffer_.killed(), out);
      return;
    case Command::kTranspose:
      return transpose(out);
    case Command::kClearScreen:
      out += options_.cursorAddressing ? "\x1b[H\x1b[2J" : "\r\n";
      // The text has not changed, so the present layout is drawn again from the top.
      return renderer_.drawAll(layout_, cursor, false, out);
    case Command::kUndo:
      return undo(out);
    case Command::kClear:
      buffer_.set({}, 0);
      return show(0, out);
    case Command::kPasteMarker:
      // Both markers clear the flag, so a full paste affects neither the keys after it nor the
      // next paste.
      paste_.full = false;
      return;
  }
}

std::string LineEditor::apply(const TerminalKey& key, long nowMs) {
  std::string out;
  refused_ = false;
  if (state_ != State::kEditing) return out;
  bell_.keyAt(nowMs);
  // Pasted keys bypass the table, so a line end or a Ctrl-C byte inside a paste cannot end the
  // reply.
  Command command = key.pasted ? Command::kInsert : commandOf(key);
  ReplyBuffer::Snapshot before = buffer_.snapshot();
  // `before` moves on when held bytes are flushed; this copy keeps the state at the start of the
  // key for the comparison further down.
  const ReplyBuffer::Snapshot original = before;
  // Asked before the edit as well as after it, since the edit may delete the very glyph in
  // question.
  const bool heldDisputedWidth = renderer_.shown().holdsDisputedWidth();
  const ScreenTracker screenBefore = renderer_.screen();

  bool continued = false;  // the key continues a UTF-8 character
  if (key.code == Code::kByte && !pending_.empty()) {
    std::string longer = pending_ + static_cast<char>(key.byte);
    // E2 82 AC takes three keys: E2 is held by insertByte(), E2 82 is still only a prefix, and AC
    // makes it well formed, so that all three bytes go in as one edit.
    if (utf8Prefix(longer)) {
      continued = true;
      pending_ = longer;
      char32_t code = 0;
      if (wellFormedUtf8(pending_, code) == pending_.size()) {
        std::string glyph;
        glyph.swap(pending_);
        // A lead byte can be held by the same key that marks the paste full; its character is then
        // dropped when complete.
        if (!(key.pasted && paste_.full)) replace(buffer_.cursor(), buffer_.cursor(), glyph, out);
      }
    }
  }
  if (!continued) {
    if (!pending_.empty()) {
      // The bytes of a character cut short go in as an edit of their own.
      flushPending(out);
      buffer_.note(before, editOf(Command::kInsert, key.pasted));
      // Taken again so that the key's own edit starts behind the flushed bytes. With C3 and then
      // 'a', C3 is noted first and 'a' second.
      before = buffer_.snapshot();
    }
    run(command, key, out);
  }
  if (key.pasted && refused_) paste_.full = true;
  const ReplyBuffer::Snapshot after = buffer_.snapshot();
  if ((heldDisputedWidth || renderer_.shown().holdsDisputedWidth()) &&
      renderer_.fitsWindow(screenBefore) && command != Command::kClearScreen &&
      (after.text != original.text || after.cursor != original.cursor)) {
    // Moves counted over such a glyph may land anywhere, in the label too.
    bool bell = out.find('\a') != std::string::npos;
    // The redraw replaces everything the command composed, so a BEL has to be carried over. Ctrl-L
    // is exempt, as its clearing of the screen would be lost here.
    out.clear();
    if (bell) out += '\a';
    // As the screen stands: nothing of `out` was written.
    renderer_.redrawFromFirstRow(screenBefore, buffer_.cursor(), state_ != State::kEditing, out);
  }

  // The first bytes of a character are no edit yet: the edit is made, and
  // counted, by the byte that completes it.
  if (pending_.empty()) buffer_.note(std::move(before), editOf(command, key.pasted));
  return endKey(command == Command::kPasteMarker, out);
}

std::string LineEditor::endKey(bool marker, std::string& out) {
  // The cursor never stays in the deferred wrap while the reply is edited.
  if (state_ == State::kEditing && renderer_.screen().wrapPending()) {
    renderer_.place(buffer_.cursor(), false, out);
  }
  // A key that only moves the cursor, or a byte held back for its character, quiets the bell too.
  if (!refused_ && !marker) bell_.quiet();  // a key taken
  return std::move(out);
}

}  // namespace dirvex
