#include "terminal/key_decoder.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

using Code = TerminalKey::Code;

// Feeds each part of `parts` at its time in milliseconds, letting the
// decoder's waits run out between them as a caller does, and returns the
// keys they gave; nothing is left pending.
std::vector<TerminalKey> decodeTimed(const std::vector<std::pair<long, std::string>>& parts,
                                     KeyDecoder::EscMode mode = KeyDecoder::EscMode::kKey) {
  KeyDecoder decoder;
  decoder.setEscMode(mode);
  std::vector<TerminalKey> keys;
  auto take = [&] {
    while (auto key = decoder.next()) keys.push_back(*key);
  };
  long now = 0;
  for (const auto& [at, part] : parts) {
    // Wait until `at`, as the caller's poll would, expiring on the way.
    while (decoder.waitMs(now) >= 0 && now + decoder.waitMs(now) <= at) {
      now += decoder.waitMs(now);
      decoder.expire(now);
      take();
    }
    now = at;
    for (char c : part) {
      decoder.feed(static_cast<std::uint8_t>(c), now);
      take();
    }
  }
  now += 10000;
  decoder.expire(now);
  take();
  EXPECT_FALSE(decoder.pending());
  return keys;
}

std::vector<TerminalKey> decode(const std::string& bytes,
                                KeyDecoder::EscMode mode = KeyDecoder::EscMode::kKey) {
  return decodeTimed({{0, bytes}}, mode);
}

TerminalKey byte(char c) { return TerminalKey{Code::kByte, static_cast<std::uint8_t>(c)}; }
TerminalKey key(Code c) { return TerminalKey{c, 0}; }
TerminalKey pasted(char c) { return TerminalKey{Code::kByte, static_cast<std::uint8_t>(c), true}; }
TerminalKey keypad(char c) { return TerminalKey{Code::kKeypad, static_cast<std::uint8_t>(c)}; }

std::string showBytes(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return shown;
}

TEST(KeyDecoder, EachSequenceIsOneKey) {
  struct Row {
    std::string bytes;
    std::vector<TerminalKey> keys;
  };
  const Row rows[] = {
      {"y", {byte('y')}},
      {"\x03", {byte('\x03')}},
      {"\r", {byte('\r')}},
      {"\xE9", {byte('\xE9')}},
      {"\x1b", {key(Code::kEsc)}},
      {"\x1b[A", {key(Code::kUp)}},  // never the letter A
      {"\x1b[B\x1b[C\x1b[D", {key(Code::kDown), key(Code::kRight), key(Code::kLeft)}},
      {"\x1bOA", {key(Code::kUp)}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF",
       {key(Code::kHome), key(Code::kEnd), key(Code::kHome), key(Code::kEnd)}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {key(Code::kHome), key(Code::kEnd), key(Code::kHome), key(Code::kEnd)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {key(Code::kInsert), key(Code::kDelete), key(Code::kPageUp), key(Code::kPageDown)}},
      {"\x1b[1;5A", {key(Code::kUp)}},                             // Ctrl-Up
      {"\x1b[3;2~", {key(Code::kDelete)}},                         // Shift-Delete
      {"\x1bOP", {key(Code::kOther)}},                             // F1
      {"\x1b[11~", {key(Code::kOther)}},                           // F1, older xterm
      {"\x1b[24~", {key(Code::kOther)}},                           // F12
      {"\x1b[15;5~", {key(Code::kOther)}},                         // Ctrl-F5
      {"\x1b[[A\x1b[[E", {key(Code::kOther), key(Code::kOther)}},  // F1, F5 of the Linux console
      {"\x1bO5P", {key(Code::kOther)}},                            // Ctrl-F1, older form
      {"\x1b\x7f", {key(Code::kDeleteWordBack)}},                  // Alt-Backspace
      {"\x1b\b", {key(Code::kDeleteWordBack)}},                    // Alt-Backspace sending BS
      {"\x1b"
       "b\x1b"
       "f\x1b"
       "d",
       {key(Code::kWordLeft), key(Code::kWordRight), key(Code::kDeleteWord)}},
      {"\x1b[1;5D\x1b[1;5C", {key(Code::kWordLeft), key(Code::kWordRight)}},  // Ctrl-Left, -Right
      {"\x1b[1;3D\x1b[1;3C", {key(Code::kWordLeft), key(Code::kWordRight)}},  // Alt-Left, -Right
      {"\x1bOd\x1bOc", {key(Code::kWordLeft), key(Code::kWordRight)}},        // rxvt's Ctrl
      {"\x1b[1;2D\x1b[1;2C", {key(Code::kLeft), key(Code::kRight)}},          // Shift: no word
      {"\x1b\x1b[A", {key(Code::kUp)}},                                       // Alt-Up
      {"\x1b[200", {key(Code::kOther)}},  // cut short by the timeout
      {"a\x1b[Ab", {byte('a'), key(Code::kUp), byte('b')}},
      // A C0 control, ESC or any byte that cannot stand in a sequence ends
      // it and is a key of its own.
      {"\x1b[1\r", {key(Code::kOther), byte('\r')}},
      {"\x1b[[\x1b", {key(Code::kOther), key(Code::kEsc)}},
      {"\x1b[[\x1b[A", {key(Code::kOther), key(Code::kUp)}},
      {"\x1b[2\x7f", {key(Code::kOther), byte('\x7f')}},
      {"\x1b[\xC3\xA9", {key(Code::kOther), byte('\xC3'), byte('\xA9')}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decode(row.bytes), row.keys) << showBytes(row.bytes);
  }
}

// Sequences are parsed by their grammar: whatever the final, a whole
// sequence is one key, and nothing of it is typed text. The application
// keypad, mouse reports and focus reports come from a program that left
// its modes on.
TEST(KeyDecoder, SequencesByTheirGrammar) {
  struct Row {
    std::string bytes;
    std::vector<TerminalKey> keys;
  };
  const TerminalKey other = key(Code::kOther), mouse = key(Code::kMouse);
  const Row rows[] = {
      // CSI: parameters, intermediates, any final.
      {"\x1b[Z", {other}},                                  // Shift-Tab
      {"\x1b[?1;2c", {other}},                              // a device attributes report
      {"\x1b[12;40R", {other}},                             // a cursor position report
      {"\x1b[1 q\x1b[>0;1$yx", {other, other, byte('x')}},  // intermediates
      {"\x1b[1;5P", {other}},                               // Ctrl-F1
      {"\x1b[57399u", {other}},                             // kitty's keypad 0
      // SS3: any final.
      {"\x1bOI\x1bOE\x1bOG\x1bO~", {other, other, other, other}},
      // The application keypad.
      {"\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
       {keypad('0'), keypad('1'), keypad('2'), keypad('3'), keypad('4'), keypad('5'), keypad('6'),
        keypad('7'), keypad('8'), keypad('9')}},
      {"\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX",
       {keypad('*'), keypad('+'), keypad(','), keypad('-'), keypad('.'), keypad('/'), keypad('=')}},
      {"\x1bOM", {keypad('\r')}},  // keypad Enter
      {"\x1bO2M", {other}},        // with a modifier: no character
      // Mouse reports: X10 takes three bytes of any value.
      {"\x1b[M !!", {mouse}},
      {"\x1b[M\x60\xff\x1bz", {mouse, byte('z')}},
      {"\x1b[MaOy", {mouse}},                          // answers none of the questions
      {"\x1b[<0;12;5M\x1b[<0;12;5m", {mouse, mouse}},  // SGR press and release
      {"\x1b[<64;3;4M", {mouse}},                      // SGR wheel
      {"\x1b[32;12;5M", {mouse}},                      // urxvt
      // Focus reports.
      {"\x1b[I\x1b[O", {key(Code::kFocus), key(Code::kFocus)}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decode(row.bytes), row.keys) << showBytes(row.bytes);
    EXPECT_EQ(decode(row.bytes, KeyDecoder::EscMode::kIgnored), row.keys) << showBytes(row.bytes);
  }
}

// A multiplexer sends a lone Esc in one write with the key behind it: ESC
// and a byte is Esc and that byte, unless the byte begins a sequence or,
// at a reply, one of the editor's Alt keys. At a question no Alt key is
// bound, so Esc then "b" answers B.
TEST(KeyDecoder, EscAndTheNextKeyInOneWrite) {
  using Mode = KeyDecoder::EscMode;
  const TerminalKey esc = key(Code::kEsc);
  struct Row {
    std::string bytes;
    std::vector<TerminalKey> reply;     // where a reply is edited
    std::vector<TerminalKey> question;  // at a single-key question
  };
  const Row rows[] = {
      {"\x1b\r", {esc, byte('\r')}, {esc, byte('\r')}},
      {"\x1b"
       "new",
       {esc, byte('n'), byte('e'), byte('w')},
       {esc, byte('n'), byte('e'), byte('w')}},
      {"\x1b"
       "b",
       {key(Code::kWordLeft)},
       {esc, byte('b')}},
      {"\x1b"
       "d",
       {key(Code::kDeleteWord)},
       {esc, byte('d')}},
      {"\x1b\x7f", {key(Code::kDeleteWordBack)}, {esc, byte('\x7f')}},
      // A capital is no Alt key: Esc and a name typed in capitals.
      {"\x1b"
       "BAK",
       {esc, byte('B'), byte('A'), byte('K')},
       {esc, byte('B'), byte('A'), byte('K')}},
      {"\x1b"
       "y",
       {esc, byte('y')},
       {esc, byte('y')}},
      {"\x1b\x03", {esc, byte('\x03')}, {esc, byte('\x03')}},
      {"\x1b\xC3\xA9x",
       {esc, byte('\xC3'), byte('\xA9'), byte('x')},
       {esc, byte('\xC3'), byte('\xA9'), byte('x')}},
      // A sequence begins: one key.
      {"\x1b[A", {key(Code::kUp)}, {key(Code::kUp)}},
      {"\x1bOA", {key(Code::kUp)}, {key(Code::kUp)}},
      {"\x1b\x1b[D", {key(Code::kLeft)}, {key(Code::kLeft)}},
      // ESC O and a final is one key: keypad "/" here.
      {"\x1bOo", {keypad('/')}, {keypad('/')}},
      // An "O" that a byte completing no sequence follows: Esc, O, the byte.
      {"\x1bO.", {esc, byte('O'), byte('.')}, {esc, byte('O'), byte('.')}},
      {"\x1bO\x03", {esc, byte('O'), byte('\x03')}, {esc, byte('O'), byte('\x03')}},
      {"\x1bO2.", {esc, byte('O'), byte('2'), byte('.')}, {esc, byte('O'), byte('2'), byte('.')}},
      {"\x1bO5P", {key(Code::kOther)}, {key(Code::kOther)}},  // Ctrl-F1, older form
      // Two ESC bytes: only the second can lead an Alt key.
      {"\x1b\x1b", {esc, esc}, {esc, esc}},
      {"\x1b\x1b"
       "b",
       {esc, key(Code::kWordLeft)},
       {esc, esc, byte('b')}},
      {"\x1b\x1b\x1b", {esc, esc, esc}, {esc, esc, esc}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decode(row.bytes, Mode::kKey), row.reply) << showBytes(row.bytes);
    EXPECT_EQ(decode(row.bytes, Mode::kIgnored), row.question) << showBytes(row.bytes);
  }
}

// Where Esc is a key (a reply), it takes effect after the short delay, and
// nothing that comes later takes it back: the rest of a sequence that came
// too late is typed text. Where it does nothing (a question), the rest of
// a sequence may come within the long window and is still one key.
TEST(KeyDecoder, TheBytesOfASequenceMayArriveApart) {
  using Mode = KeyDecoder::EscMode;
  struct Row {
    const char* what;
    Mode mode;
    std::vector<std::pair<long, std::string>> parts;
    std::vector<TerminalKey> keys;
  };
  const Row rows[] = {
      {"all at once", Mode::kKey, {{0, "\x1b[B"}}, {key(Code::kDown)}},
      {"within the Esc delay", Mode::kKey, {{0, "\x1b"}, {30, "[B"}}, {key(Code::kDown)}},
      {"past the delay: Esc, then typed text",
       Mode::kKey,
       {{0, "\x1b"}, {60, "[B"}},
       {key(Code::kEsc), byte('['), byte('B')}},
      {"Esc, then OS2.FON typed",
       Mode::kKey,
       {{0, "\x1b"}, {150, "O"}, {300, "S"}, {450, "2"}, {600, ".FON"}},
       {key(Code::kEsc), byte('O'), byte('S'), byte('2'), byte('.'), byte('F'), byte('O'),
        byte('N')}},
      {"F1 cut in two",
       Mode::kKey,
       {{0, "\x1b"}, {300, "OP"}},
       {key(Code::kEsc), byte('O'), byte('P')}},
      {"a letter after the Esc delay is a key",
       Mode::kKey,
       {{0, "\x1b"}, {100, "y"}},
       {key(Code::kEsc), byte('y')}},
      {"Esc and y within the delay",
       Mode::kKey,
       {{0, "\x1b"}, {20, "y"}},
       {key(Code::kEsc), byte('y')}},
      {"Alt-b within the delay", Mode::kKey, {{0, "\x1b"}, {20, "b"}}, {key(Code::kWordLeft)}},
      {"b past the delay", Mode::kKey, {{0, "\x1b"}, {60, "b"}}, {key(Code::kEsc), byte('b')}},
      {"a sequence cut off",
       Mode::kKey,
       {{0, "\x1b[1"}, {2000, "x"}},
       {key(Code::kOther), byte('x')}},
      {"a sequence's bytes apart, each within the window",
       Mode::kKey,
       {{0, "\x1b["}, {400, "1"}, {800, "~"}},
       {key(Code::kHome)}},
      {"two Esc presses",
       Mode::kKey,
       {{0, "\x1b"}, {200, "\x1b"}},
       {key(Code::kEsc), key(Code::kEsc)}},
      {"question: F1 cut in two", Mode::kIgnored, {{0, "\x1b"}, {300, "OP"}}, {key(Code::kOther)}},
      {"question: Down cut in two", Mode::kIgnored, {{0, "\x1b"}, {60, "[B"}}, {key(Code::kDown)}},
      {"question: cut in three, slowly",
       Mode::kIgnored,
       {{0, "\x1b"}, {400, "["}, {800, "1"}, {1200, "~"}},
       {key(Code::kHome)}},
      {"question: O that never ends is no answer",
       Mode::kIgnored,
       {{0, "\x1b"}, {200, "O"}},
       {key(Code::kOther)}},
      {"question: a letter after the Esc delay",
       Mode::kIgnored,
       {{0, "\x1b"}, {100, "y"}},
       {key(Code::kEsc), byte('y')}},
      {"question: Esc and y within the delay",
       Mode::kIgnored,
       {{0, "\x1b"}, {20, "y"}},
       {key(Code::kEsc), byte('y')}},
      {"question: Esc, O and o, each within the window: keypad /",
       Mode::kIgnored,
       {{0, "\x1b"}, {200, "O"}, {400, "o"}},
       {keypad('/')}},
      {"keypad Enter split", Mode::kKey, {{0, "\x1bO"}, {300, "M"}}, {keypad('\r')}},
      {"question: keypad 7 in three reads",
       Mode::kIgnored,
       {{0, "\x1b"}, {100, "O"}, {200, "w"}},
       {keypad('7')}},
      {"keypad Enter cut short, then M",
       Mode::kKey,
       {{0, "\x1bO"}, {600, "M"}},
       {key(Code::kOther), byte('M')}},
      {"X10 mouse split",
       Mode::kIgnored,
       {{0, "\x1b[M"}, {100, " "}, {300, "!!"}, {400, "y"}},
       {key(Code::kMouse), byte('y')}},
      {"X10 mouse cut short: its bytes are not typed",
       Mode::kKey,
       {{0, "\x1b[M "}, {600, "y"}},
       {key(Code::kOther), byte('y')}},
      {"SGR mouse split",
       Mode::kKey,
       {{0, "\x1b[<0;1"}, {200, "2;5"}, {400, "M"}},
       {key(Code::kMouse)}},
      {"focus split", Mode::kIgnored, {{0, "\x1b"}, {300, "["}, {600, "O"}}, {key(Code::kFocus)}},
      {"a CSI without its final",
       Mode::kIgnored,
       {{0, "\x1b[1;2"}, {600, "n"}},
       {key(Code::kOther), byte('n')}},
      {"question: past the window, Esc and letters",
       Mode::kIgnored,
       {{0, "\x1b"}, {600, "[B"}},
       {key(Code::kEsc), byte('['), byte('B')}},
      {"question: two Esc presses",
       Mode::kIgnored,
       {{0, "\x1b"}, {200, "\x1b"}},
       {key(Code::kEsc), key(Code::kEsc)}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decodeTimed(row.parts, row.mode), row.keys) << row.what;
  }
}

TEST(KeyDecoder, ABracketedPasteIsText) {
  const TerminalKey start = key(Code::kPasteStart), end = key(Code::kPasteEnd);
  struct Row {
    const char* what;
    std::vector<std::pair<long, std::string>> parts;
    std::vector<TerminalKey> keys;
  };
  const Row rows[] = {
      {"bytes between the markers",
       {{0, "\x1b[200~a\r\x03\x1b[201~b"}},
       {start, pasted('a'), pasted('\r'), pasted('\x03'), end, byte('b')}},
      {"a sequence inside is pasted bytes",
       {{0, "\x1b[200~\x1b[A\x1b[201~"}},
       {start, pasted('\x1b'), pasted('['), pasted('A'), end}},
      {"the end marker's start, broken off",
       {{0, "\x1b[200~\x1b[20x\x1b\x1b[201~"}},
       {start, pasted('\x1b'), pasted('['), pasted('2'), pasted('0'), pasted('x'), pasted('\x1b'),
        end}},
      {"slow, each byte within the window",
       {{0, "\x1b[200~a"}, {400, "b"}, {800, "\x1b[201~"}},
       {start, pasted('a'), pasted('b'), end}},
      {"no end marker within the window: it ends there",
       {{0, "\x1b[200~ab"}, {600, "c"}},
       {start, pasted('a'), pasted('b'), end, byte('c')}},
      {"an end marker cut short is the end",
       {{0, "\x1b[200~a\x1b[2"}, {600, "0x"}},
       {start, pasted('a'), end, byte('0'), byte('x')}},
      {"an end marker alone", {{0, "\x1b[201~"}}, {end}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decodeTimed(row.parts), row.keys) << row.what;
  }
}

TEST(KeyDecoder, ALoneEscComesOnlyFromTheWait) {
  KeyDecoder decoder;
  decoder.feed(0x1b, 1000);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.waitMs(1000), KeyDecoder::kEscDelayMs);
  decoder.expire(1010);  // too early
  EXPECT_FALSE(decoder.next());
  decoder.expire(1000 + KeyDecoder::kEscDelayMs);
  EXPECT_EQ(decoder.next(), key(Code::kEsc));
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.waitMs(1100), -1);
  // Where Esc does nothing, it waits the long window.
  decoder.setEscMode(KeyDecoder::EscMode::kIgnored);
  decoder.feed(0x1b, 2000);
  EXPECT_EQ(decoder.waitMs(2000), KeyDecoder::kSequenceWindowMs);
  decoder.expire(2000 + KeyDecoder::kEscDelayMs);
  EXPECT_FALSE(decoder.next());
  decoder.expire(2000 + KeyDecoder::kSequenceWindowMs);
  EXPECT_EQ(decoder.next(), key(Code::kEsc));
}

TEST(KeyDecoder, PendingUntilTheSequenceEnds) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.pending());
  decoder.feed(0x1b, 0);
  decoder.feed('[', 0);
  decoder.feed('1', 0);
  EXPECT_TRUE(decoder.pending());
  EXPECT_FALSE(decoder.next());
  decoder.feed('~', 0);
  EXPECT_EQ(decoder.next(), key(Code::kHome));
  EXPECT_FALSE(decoder.pending());
}

}  // namespace
}  // namespace dirvex
