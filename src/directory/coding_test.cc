/*
 * Checks the byte encodings against literal expected bytes, mostly through tables of rows run in a
 * loop. Integers are written, compared as hex text and read back from the same buffer, so a writer
 * and reader sharing one wrong byte order would still fail. The text tests concentrate on lengths
 * at and beyond the field width and on embedded NULs.
 */
#include "directory/coding.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

// Gives bytes as upper-case pairs with single blanks between them, high nibble first: {0xFE, 0xFF}
// becomes "FE FF".
std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(Coding, IntegersAreLittleEndianTwosComplement) {
  struct Row {
    std::int32_t value;
    const char* bytes;
  };
  // 0x12345678 has four different bytes, so any swapped pair shows; the two limits exercise the
  // sign bit.
  for (const Row& row : {Row{0, "00 00 00 00"}, Row{1, "01 00 00 00"}, Row{174, "AE 00 00 00"},
                         Row{-2, "FE FF FF FF"}, Row{0x12345678, "78 56 34 12"},
                         Row{INT32_MIN, "00 00 00 80"}, Row{INT32_MAX, "FF FF FF 7F"}}) {
    std::array<std::uint8_t, 4> out{};
    putInt32(out.data(), row.value);
    EXPECT_EQ(hex(out), row.bytes) << row.value;
    EXPECT_EQ(getInt32(out.data()), row.value);
  }
  struct Row16 {
    std::int16_t value;
    const char* bytes;
  };
  // 255 and 256 sit on either side of the carry from the low byte into the high one.
  for (const Row16& row :
       {Row16{0, "00 00"}, Row16{1, "01 00"}, Row16{-1, "FF FF"}, Row16{-2, "FE FF"},
        Row16{0x1234, "34 12"}, Row16{255, "FF 00"}, Row16{256, "00 01"}, Row16{-256, "00 FF"},
        Row16{INT16_MIN, "00 80"}, Row16{INT16_MAX, "FF 7F"}}) {
    std::array<std::uint8_t, 2> out{};
    putInt16(out.data(), row.value);
    EXPECT_EQ(hex(out), row.bytes) << row.value;
    EXPECT_EQ(getInt16(out.data()), row.value);
  }
}

TEST(Coding, DecodeLengthPrefixedStaysInsideTheField) {
  // A 28-byte field: length byte, then "ABCDEFGHIJKLMNOPQRSTUVWXYZ0".
  std::vector<std::uint8_t> field(28);
  for (std::size_t i = 1; i < 28; ++i)
    field[i] = static_cast<std::uint8_t>("ABCDEFGHIJKLMNOPQRSTUVWXYZ0"[i - 1]);
  struct Row {
    std::uint8_t length;
    std::string text;
  };
  // 27 is the largest length that fits behind the length byte; from 28 on the result must stay at
  // those 27 characters.
  for (const Row& row :
       {Row{0, ""}, Row{5, "ABCDE"}, Row{27, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"},
        Row{28, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"}, Row{200, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"},
        Row{255, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"}}) {
    field[0] = row.length;
    EXPECT_EQ(decodeLengthPrefixed(field), row.text) << int{row.length};
  }
  // NULs and control bytes inside the counted text stay.
  const std::uint8_t withNul[] = {3, 'A', 0, 'B', 'C'};
  EXPECT_EQ(decodeLengthPrefixed(withNul), std::string("A\0B", 3));
  // A zero length gives empty text even though other bytes follow it.
  const std::uint8_t ignoredTail[] = {0, 'X', 'Y'};
  EXPECT_EQ(decodeLengthPrefixed(ignoredTail), "");
}

TEST(Coding, EncodeFixedFieldAlwaysEndsInNul) {
  struct Row {
    std::string text;
    std::size_t width;
    std::string bytes;
  };
  using namespace std::string_literals;
  // Expected values use the s suffix because a plain literal converted to std::string would end at
  // its first NUL.
  for (const Row& row : {
           Row{"", 5, "\0\0\0\0\0"s},
           Row{"ODD", 5, "ODD\0\0"s},
           Row{"NONE", 5, "NONE\0"s},
           Row{"SPACE", 5, "SPAC\0"s},
           Row{"8", 2, "8\0"s},
           Row{"10", 2, "1\0"s},
           Row{"-1", 2, "-\0"s},
           Row{"1234567", 7, "123456\0"s},
           Row{"A\0B"s, 5, "A\0B\0\0"s},
       }) {
    // The nonzero filler exposes any byte the encoder leaves unwritten, which a zeroed buffer
    // would hide as padding.
    std::vector<std::uint8_t> out(row.width, 0xEE);
    encodeFixedField(row.text, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), row.bytes) << row.text;
  }
}

TEST(Coding, NumberText) {
  EXPECT_EQ(numberText(0), "0");
  EXPECT_EQ(numberText(2400), "2400");
  EXPECT_EQ(numberText(-1), "-1");
  EXPECT_EQ(numberText(-32768), "-32768");
  // The most negative value has no positive int32 counterpart, so negating it before printing
  // would overflow.
  EXPECT_EQ(numberText(INT32_MIN), "-2147483648");
  EXPECT_EQ(numberText(INT32_MAX), "2147483647");
}

}  // namespace
}  // namespace dirvex
