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
// keys they gave; all bytes are accounted for.
std::vector<TerminalKey> decodeTimed(const std::vector<std::pair<long, std::string>>& parts) {
  KeyDecoder decoder;
  std::vector<TerminalKey> keys;
  int bytes = 0, counted = 0;
  auto take = [&] {
    while (auto key = decoder.next()) {
      keys.push_back(*key);
      counted += key->bytes;
    }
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
      ++bytes;
      take();
    }
  }
  now += 10000;
  decoder.expire(now);
  take();
  EXPECT_EQ(counted, bytes);
  EXPECT_FALSE(decoder.pending());
  return keys;
}

std::vector<TerminalKey> decode(const std::string& bytes) { return decodeTimed({{0, bytes}}); }

TerminalKey byte(char c) { return TerminalKey{Code::kByte, static_cast<std::uint8_t>(c)}; }
TerminalKey key(Code c) { return TerminalKey{c, 0}; }
TerminalKey late(Code c) { return TerminalKey{c, 0, true}; }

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
      {"\x1b"
       "a",
       {key(Code::kOther)}},  // Alt-a
      {"\x1b"
       "Y",
       {key(Code::kOther)}},              // Alt-Y is not Y
      {"\x1b\x7f", {key(Code::kOther)}},  // Alt-Backspace
      {"\x1b\x1b[A", {key(Code::kUp)}},   // Alt-Up
      {"\x1b[200", {key(Code::kOther)}},  // cut short by the timeout
      {"a\x1b[Ab", {byte('a'), key(Code::kUp), byte('b')}},
      // A C0 control, ESC or any byte that cannot stand in a sequence ends
      // it and is a key of its own.
      {"\x1b[1\r", {key(Code::kOther), byte('\r')}},
      {"\x1b[[\x1b", {key(Code::kOther), key(Code::kEsc)}},
      {"\x1b[[\x1b[A", {key(Code::kOther), key(Code::kUp)}},
      {"\x1bO\x03", {key(Code::kOther), byte('\x03')}},
      {"\x1b[2\x7f", {key(Code::kOther), byte('\x7f')}},
      {"\x1b\r", {key(Code::kOther), byte('\r')}},
      {"\x1b[\xC3\xA9", {key(Code::kOther), byte('\xC3'), byte('\xA9')}},
      // Alt with a character: one key, all of its bytes.
      {"\x1b\xC3\xA9x", {key(Code::kOther), byte('x')}},
      {"\x1b\xF0\x9F\x98\x80", {key(Code::kOther)}},
      {"\x1b\xE6\x97"
       "a",
       {key(Code::kOther), byte('a')}},       // cut short by a byte
      {"\x1b\xE6\x97", {key(Code::kOther)}},  // cut short by the timeout
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decode(row.bytes), row.keys) << showBytes(row.bytes);
  }
}

TEST(KeyDecoder, TheBytesOfASequenceMayArriveApart) {
  struct Row {
    const char* what;
    std::vector<std::pair<long, std::string>> parts;
    std::vector<TerminalKey> keys;
  };
  const Row rows[] = {
      {"all at once", {{0, "\x1b[B"}}, {key(Code::kDown)}},
      {"within the Esc delay", {{0, "\x1b"}, {30, "[B"}}, {key(Code::kDown)}},
      {"late: Esc, then taken back",
       {{0, "\x1b"}, {60, "[B"}},
       {key(Code::kEsc), late(Code::kDown)}},
      {"F1 cut in two", {{0, "\x1b"}, {300, "OP"}}, {key(Code::kEsc), late(Code::kOther)}},
      {"late, then slow",
       {{0, "\x1b"}, {200, "["}, {600, "1"}, {1000, "~"}},
       {key(Code::kEsc), late(Code::kHome)}},
      {"past the window: Esc and letters",
       {{0, "\x1b"}, {600, "[B"}},
       {key(Code::kEsc), byte('['), byte('B')}},
      {"a letter after the Esc delay is a key",
       {{0, "\x1b"}, {100, "y"}},
       {key(Code::kEsc), byte('y')}},
      {"Alt-y within the delay", {{0, "\x1b"}, {20, "y"}}, {key(Code::kOther)}},
      {"a sequence cut off", {{0, "\x1b[1"}, {2000, "x"}}, {key(Code::kOther), byte('x')}},
      {"two Esc presses", {{0, "\x1b"}, {200, "\x1b"}}, {key(Code::kEsc), key(Code::kEsc)}},
      // Typed quickly after an Esc, text that only starts like a sequence
      // is text.
      {"O and a letter of no key",
       {{0, "\x1b"}, {150, "OUT"}},
       {key(Code::kEsc), byte('O'), byte('U'), byte('T')}},
      {"O alone", {{0, "\x1b"}, {150, "O"}}, {key(Code::kEsc), byte('O')}},
      {"O and Enter", {{0, "\x1b"}, {150, "O\r"}}, {key(Code::kEsc), byte('O'), byte('\r')}},
      {"[ cut short", {{0, "\x1b"}, {150, "[1"}}, {key(Code::kEsc), byte('['), byte('1')}},
      {"a long late sequence",
       {{0, "\x1b"}, {150, "[1;1;1;1;1;1;1;1;1;1"}},
       {key(Code::kEsc), late(Code::kOther)}},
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
