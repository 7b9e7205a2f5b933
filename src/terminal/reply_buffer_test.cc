/*
 * Plays scripted keys against a ReplyBuffer and compares the final text, cursor and kill buffer
 * with what is expected. play() treats each step as one key: snapshot, change, then note(), the
 * order that undo and joined cuts depend on. One test runs a table of short scripts, the other
 * overfills the undo history.
 */
#include "terminal/reply_buffer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

using Edit = ReplyBuffer::Edit;

// One key's edit, noted as the editor notes it.
struct Step {
  enum class Op { kInsert, kPaste, kCutBack, kCutOn, kMove, kUndo } op;
  // A byte index into the text, not a count: kCutBack cuts from it up to the cursor, kCutOn from
  // the cursor up to it. Inserts and undo ignore it.
  std::size_t a = 0;  // the cut's other end, or where to move
  std::string bytes;  // what is inserted
};

struct Result {
  std::string text;
  std::size_t cursor;
  std::string killed;
  bool operator==(const Result& o) const {
    return text == o.text && cursor == o.cursor && killed == o.killed;
  }
};

// GoogleTest finds this by argument-dependent lookup, so a failing row shows readable text instead
// of raw bytes.
void PrintTo(const Result& r, std::ostream* os) {
  *os << ::testing::PrintToString(r.text) << " at " << r.cursor << ", killed "
      << ::testing::PrintToString(r.killed);
}

Result play(const std::vector<Step>& steps, std::size_t maxLength = 10) {
  ReplyBuffer b(maxLength);
  for (const Step& s : steps) {
    ReplyBuffer::Snapshot before = b.snapshot();
    std::size_t c = b.cursor();
    switch (s.op) {
      case Step::Op::kInsert:
        // The result is dropped: an insert refused at maxLength is still noted, but as the text is
        // unchanged, note() adds no undo step.
        b.replace(c, c, s.bytes);
        b.note(before, Edit::kTyped);
        break;
      case Step::Op::kPaste:
        b.replace(c, c, s.bytes);
        b.note(before, Edit::kPasted);
        break;
      case Step::Op::kCutBack:
        b.kill(s.a, c, true);
        b.note(before, Edit::kCut);
        break;
      case Step::Op::kCutOn:
        b.kill(c, s.a, false);
        b.note(before, Edit::kCut);
        break;
      case Step::Op::kMove:
        b.setCursor(s.a);
        b.note(before, Edit::kOther);
        break;
      case Step::Op::kUndo:
        b.undo();
        b.note(before, Edit::kUndo);
        break;
    }
  }
  return {b.text(), b.cursor(), b.killed()};
}

TEST(ReplyBuffer, EditsCutsAndUndo) {
  using Op = Step::Op;
  const Step undo{Op::kUndo};
  struct Row {
    const char* what;
    std::vector<Step> steps;
    Result result;
  };
  // In the row that undoes twice, the reply goes ab, a, xa, then back to a and ab. The kill buffer
  // still holds b at the end, since undo() restores only text and cursor.
  const Row rows[] = {
      {"typing", {{Op::kInsert, 0, "a"}, {Op::kInsert, 0, "b"}}, {"ab", 2, ""}},
      {"past the limit nothing changes",
       {{Op::kInsert, 0, "abcdefghij"}, {Op::kInsert, 0, "k"}},
       {"abcdefghij", 10, ""}},
      {"typing in a row is one edit",
       {{Op::kInsert, 0, "a"}, {Op::kInsert, 0, "b"}, undo},
       {"", 0, ""}},
      {"a move ends it",
       {{Op::kInsert, 0, "a"}, {Op::kMove, 0}, {Op::kInsert, 0, "b"}, undo},
       {"a", 0, ""}},
      {"a paste is an edit apart from typing",
       {{Op::kInsert, 0, "a"}, {Op::kPaste, 0, "p"}, {Op::kPaste, 0, "q"}, undo},
       {"a", 1, ""}},
      {"undo steps back one by one",
       {{Op::kInsert, 0, "ab"},
        {Op::kCutBack, 1},
        {Op::kMove, 0},
        {Op::kInsert, 0, "x"},
        undo,
        undo},
       {"ab", 2, "b"}},
      {"cuts in a row go together, back in front",
       {{Op::kInsert, 0, "abcd"}, {Op::kCutBack, 3}, {Op::kCutBack, 1}},
       {"a", 1, "bcd"}},
      {"and on behind",
       {{Op::kInsert, 0, "abcd"}, {Op::kMove, 0}, {Op::kCutOn, 1}, {Op::kCutOn, 2}},
       {"d", 0, "abc"}},
      {"another key starts the kill buffer anew",
       {{Op::kInsert, 0, "abcd"}, {Op::kCutBack, 3}, {Op::kMove, 1}, {Op::kCutBack, 0}},
       {"bc", 0, "a"}},
      {"nothing to undo", {undo}, {"", 0, ""}},
  };
  for (const Row& row : rows) EXPECT_EQ(play(row.steps), row.result) << row.what;
}

TEST(ReplyBuffer, UndoKeepsTheLastSteps) {
  std::vector<Step> steps;
  // The move after each insert ends the typing run, so 261 inserts make 261 steps, of which the
  // oldest 5 are dropped. The first 256 undos reach the snapshot holding five letters; the last 5
  // find nothing and change nothing.
  for (std::size_t i = 0; i < ReplyBuffer::kUndoSteps + 5; ++i) {
    steps.push_back({Step::Op::kInsert, 0, "a"});
    steps.push_back({Step::Op::kMove, 0});
  }
  for (std::size_t i = 0; i < ReplyBuffer::kUndoSteps + 5; ++i) steps.push_back({Step::Op::kUndo});
  EXPECT_EQ(play(steps, 1000).text, std::string(5, 'a'));
}

}  // namespace
}  // namespace dirvex
