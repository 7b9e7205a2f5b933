#include "terminal/key_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

using Code = TerminalKey::Code;

// Feeds `bytes`, then a timeout, and returns the keys they gave.
std::vector<TerminalKey> decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<TerminalKey> keys;
  for (char c : bytes) {
    if (auto key = decoder.feed(static_cast<std::uint8_t>(c))) keys.push_back(*key);
  }
  if (auto key = decoder.timeout()) keys.push_back(*key);
  return keys;
}

TerminalKey byte(char c) { return TerminalKey{Code::kByte, static_cast<std::uint8_t>(c)}; }
TerminalKey key(Code c) { return TerminalKey{c, 0}; }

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
      {"\x1b[1;5A", {key(Code::kUp)}},      // Ctrl-Up
      {"\x1b[3;2~", {key(Code::kDelete)}},  // Shift-Delete
      {"\x1bOP", {key(Code::kOther)}},      // F1
      {"\x1b[11~", {key(Code::kOther)}},    // F1, older xterm
      {"\x1b[24~", {key(Code::kOther)}},    // F12
      {"\x1b[15;5~", {key(Code::kOther)}},  // Ctrl-F5
      {"\x1b[[A", {key(Code::kOther)}},     // F1 of the Linux console
      {"\x1bO5P", {key(Code::kOther)}},     // Ctrl-F1, older form
      {"\x1b"
       "a",
       {key(Code::kOther)}},  // Alt-a
      {"\x1b"
       "Y",
       {key(Code::kOther)}},              // Alt-Y is not Y
      {"\x1b\x1b[A", {key(Code::kUp)}},   // Alt-Up
      {"\x1b[200", {key(Code::kOther)}},  // cut short by the timeout
      {"\x1b[1\r", {key(Code::kOther)}},  // a byte that cannot belong ends it
      {"a\x1b[Ab", {byte('a'), key(Code::kUp), byte('b')}},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (char c : row.bytes) shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
    EXPECT_EQ(decode(row.bytes), row.keys) << shown;
  }
}

TEST(KeyDecoder, PendingUntilTheSequenceEnds) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.pending());
  EXPECT_FALSE(decoder.feed(0x1b));
  EXPECT_TRUE(decoder.pending());
  EXPECT_FALSE(decoder.feed('['));
  EXPECT_FALSE(decoder.feed('1'));
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.feed('~'), key(Code::kHome));
  EXPECT_FALSE(decoder.pending());
  EXPECT_FALSE(decoder.timeout());
}

}  // namespace
}  // namespace dirvex
