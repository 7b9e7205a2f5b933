// The reply being edited: its bytes, the cursor, the kill buffer and the
// undo steps. Pure: it knows nothing of glyphs or the screen; the editor
// hands it byte indexes at glyph boundaries.
#ifndef DIRVEX_TERMINAL_REPLY_BUFFER_H_
#define DIRVEX_TERMINAL_REPLY_BUFFER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dirvex {

class ReplyBuffer {
 public:
  // What a key did, for undo and for the kill buffer: typing (or one
  // paste) in a row is one edit to undo, and cuts in a row are put back
  // together.
  enum class Edit { kNone, kTyped, kPasted, kCut, kOther, kUndo };

  // The reply as it was before an edit.
  struct Snapshot {
    std::string text;
    std::size_t cursor = 0;
  };
  static constexpr std::size_t kUndoSteps = 256;

  explicit ReplyBuffer(std::size_t maxLength) : maxLength_(maxLength) {}

  const std::string& text() const { return text_; }
  // The cursor's byte index in text().
  std::size_t cursor() const { return cursor_; }
  Snapshot snapshot() const { return Snapshot{text_, cursor_}; }
  // What was cut last.
  const std::string& killed() const { return killed_; }

  void setCursor(std::size_t cursor) { cursor_ = cursor; }
  // Makes `text` the reply, the cursor at `cursor`.
  void set(std::string text, std::size_t cursor);
  // Replaces bytes `from` to `to` with `bytes` and puts the cursor behind
  // them; false, and nothing changed, when the reply would grow longer
  // than maxLength.
  bool replace(std::size_t from, std::size_t to, std::string_view bytes);
  // Cuts bytes `from` to `to` into the kill buffer: in front of what it
  // holds when `before` (the cut goes back from the cursor), behind it
  // otherwise, when the key before was a cut too; in its place else.
  void kill(std::size_t from, std::size_t to, bool before);
  // Puts back the reply as it was before the last edit; false when there
  // is none.
  bool undo();
  // Takes note of a key done, the reply having been `before` it: an edit
  // becomes an undo step unless it goes on with the one before.
  void note(Snapshot before, Edit edit);

 private:
  std::size_t maxLength_;
  std::string text_;
  std::size_t cursor_ = 0;
  std::string killed_;
  std::vector<Snapshot> undo_;
  Edit last_ = Edit::kNone;  // what the last key noted did
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_REPLY_BUFFER_H_
