/*
 * Checks the parsing on its own through a table of replies, then the two asking functions against
 * FakeConsole. Those tests queue keys or replies, then check the returned value and, in some, the
 * text written or what is left in the queue.
 */
#include "run/dialogue.h"

#include <gtest/gtest.h>

#include <utility>

#include "errors/error.h"
#include "support/fake_console.h"

namespace dirvex {
namespace {

using testing::FakeConsole;

TEST(ParseReply, Rules) {
  struct Row {
    std::string reply;
    std::optional<std::string> text;  // nullopt: refused
  };
  const Row rows[] = {
      {"", ""},
      {"   ", ""},
      {" \t ", ""},
      {"QM.FON", "QM.FON"},
      {"  qm.fon  ", "qm.fon"},
      {"\tqm.fon", "qm.fon"},
      {"a b.fon", "a b.fon"},
      {"name\t", "name\t"},  // only blanks are taken off the end
      {"\"a b,c.fon\"", "a b,c.fon"},
      {"  \"a b\"  \t", "a b"},
      {"\"open quote", "open quote"},
      {"\"\"", ""},
      {"a,b", std::nullopt},
      {"a ,", std::nullopt},
      {",", std::nullopt},
      {"\"a\"b", std::nullopt},
      {"\"a\" ,", std::nullopt},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every failing row; the brackets make
  // blanks in a reply visible.
  for (const Row& row : rows) {
    EXPECT_EQ(parseReply(row.reply), row.text) << "reply [" << row.reply << "]";
  }
}

Key byteKey(char c) { return Key{Key::Kind::kByte, static_cast<std::uint8_t>(c)}; }

TEST(AskKey, RefusedKeysAreConsumedSilently) {
  FakeConsole console;
  ConsoleWriter out(console);
  console.keys = {byteKey('\r'),   byteKey('1'), Key{Key::Kind::kSequence, 0},
                  byteKey('\x03'), byteKey('x'), byteKey('n'),
                  byteKey('Y')};
  EXPECT_EQ(askKey(out, "Question? ", "YyNn"), std::optional<char>('n'));
  EXPECT_EQ(console.output, "Question? \r\n");
  // Six of the seven keys are taken, five refused and then 'n'; 'Y' stays, so reading stops at the
  // first accepted key.
  EXPECT_EQ(console.keys.size(), 1u);
  console.keys.clear();
  EXPECT_EQ(askKey(out, "Again? ", "YyNn"), std::nullopt);
}

TEST(AskFileSpec, RedoFromStartAndDefault) {
  FakeConsole console;
  ConsoleWriter out(console);
  console.replies = {"a,b", "\"x\"y", "   "};
  EXPECT_EQ(askFileSpec(out, "Label <", "QMODEM.FON"), std::optional<std::string>("QMODEM.FON"));
  // One prompt for three replies: a refusal adds the reply's line end, an empty line and the
  // message, and the prompt isn't written again.
  EXPECT_EQ(console.output,
            "Label <QMODEM.FON>: a,b\r\n\r\nRedo from start\r\n"
            "\"x\"y\r\n\r\nRedo from start\r\n"
            "   \r\n");
}

TEST(AskFileSpec, TheReplyIsKeptAsTyped) {
  FakeConsole console;
  ConsoleWriter out(console);
  console.replies = {"  old/qmodem.fon  "};
  EXPECT_EQ(askFileSpec(out, "Label <", "QMODEM.FON"),
            std::optional<std::string>("old/qmodem.fon"));
  console.replies.clear();
  try {
    // With no reply queued the fake reports the end of input, which askFileSpec() throws as an
    // error.
    askFileSpec(out, "Label <", "QMODEM.FON");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kInputPastEnd);
  }
}

// Ctrl-C breaks off the reply: no line end, no answer, nothing asked again.
TEST(AskFileSpec, BreakEndsTheQuestion) {
  FakeConsole console;
  ConsoleWriter out(console);
  console.replies = {"ab\x03", "never read"};
  EXPECT_EQ(askFileSpec(out, "Label <", "QMODEM.FON"), std::nullopt);
  EXPECT_EQ(console.output, "Label <QMODEM.FON>: ab");
  EXPECT_EQ(console.replies.size(), 1u);
}

}  // namespace
}  // namespace dirvex
