/*
 * Edits the reply in place and keeps whole-text snapshots for undo. The caller takes snapshot(),
 * makes its change, then passes the snapshot to note(), which adds the undo step and records the
 * kind of edit that the next kill() checks.
 */
#include "terminal/reply_buffer.h"

#include <utility>

namespace dirvex {

void ReplyBuffer::set(std::string text, std::size_t cursor) {
  text_ = std::move(text);
  cursor_ = cursor;
}

bool ReplyBuffer::replace(std::size_t from, std::size_t to, std::string_view bytes) {
  if (text_.size() - (to - from) + bytes.size() > maxLength_) return false;
  text_.replace(from, to - from, bytes);
  cursor_ = from + bytes.size();
  return true;
}

void ReplyBuffer::kill(std::size_t from, std::size_t to, bool before) {
  std::string cut = text_.substr(from, to - from);
  if (last_ != Edit::kCut) killed_.clear();
  killed_ = before ? cut + killed_ : killed_ + cut;
  text_.erase(from, to - from);
  cursor_ = from;
}

bool ReplyBuffer::undo() {
  if (undo_.empty()) return false;
  Snapshot before = std::move(undo_.back());
  undo_.pop_back();
  set(std::move(before.text), before.cursor);
  return true;
}

void ReplyBuffer::note(Snapshot before, Edit edit) {
  if (text_ != before.text && edit != Edit::kUndo) {
    // A run keeps only its first snapshot: typing a, then b stores just the empty reply, so one
    // undo removes both.
    bool goesOn =
        (edit == Edit::kTyped || edit == Edit::kPasted) && last_ == edit && !undo_.empty();
    if (!goesOn) {
      if (undo_.size() == kUndoSteps) undo_.erase(undo_.begin());
      undo_.push_back(std::move(before));
    }
  }
  last_ = edit;
}

}  // namespace dirvex
