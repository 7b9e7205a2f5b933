/*
 * Checks each conversion rule against literal results: every table row, the fallbacks, and the
 * inputs on both sides of each limit. The fixed-size arrays are turned into strings so that
 * padding NULs are compared along with the text. Script inputs are built by helpers that can also
 * give a length byte that disagrees with the text.
 */
#include "directory/conversion_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

using namespace std::string_literals;

// Copies all N bytes, NULs included, so a comparison also covers the field's width and padding.
template <std::size_t N>
std::string str(const std::array<std::uint8_t, N>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(ConvertParity, EveryRowAndTheDefault) {
  struct Row {
    std::uint8_t letter;
    std::string bytes;
  };
  // Lower-case letters, a blank, 0 and a byte above 0x7F must all reach the fallback word.
  for (const Row& row :
       {Row{'N', "NONE\0"s}, Row{'E', "EVEN\0"s}, Row{'O', "ODD\0\0"s}, Row{'M', "MARK\0"s},
        Row{'S', "SPAC\0"s}, Row{'n', "NONE\0"s}, Row{'e', "NONE\0"s}, Row{' ', "NONE\0"s},
        Row{0, "NONE\0"s}, Row{0xC5, "NONE\0"s}}) {
    EXPECT_EQ(str(convertParity(row.letter)), row.bytes) << int{row.letter};
  }
}

TEST(ConvertProtocol, EveryRowAndTheDefault) {
  struct Row {
    std::uint8_t letter;
    std::int16_t code;
  };
  for (const Row& row : {Row{'X', 1}, Row{'R', 1}, Row{'C', 2}, Row{'O', 3}, Row{'Y', 4},
                         Row{'G', 5}, Row{'B', 150}, Row{'K', 222}, Row{'Z', 231}, Row{'A', 711},
                         Row{'z', 1}, Row{'a', 1}, Row{0, 1}, Row{' ', 1}, Row{0xFF, 1}}) {
    EXPECT_EQ(convertProtocol(row.letter), row.code) << int{row.letter};
  }
}

// The length byte is stored as given and may disagree with the text, while the copy stops at 12
// characters to stay inside the 13-byte field.
std::vector<std::uint8_t> scriptField(std::uint8_t length, const std::string& text) {
  std::vector<std::uint8_t> field(13, 0);
  field[0] = length;
  for (std::size_t i = 0; i < text.size() && i < 12; ++i)
    field[1 + i] = static_cast<std::uint8_t>(text[i]);
  return field;
}

std::vector<std::uint8_t> scriptField(const std::string& text) {
  return scriptField(static_cast<std::uint8_t>(text.size()), text);
}

TEST(ConvertScriptName, Translated) {
  struct Row {
    std::string qmodem;
    std::string pmcomm;
  };
  // "ABCDEFGH.CMD" fills the 12 usable bytes exactly. "ABCDEFGHIJ." already takes 11, so only the
  // C of CMD still fits before the closing NUL.
  for (const Row& row : {
           Row{"LOGIN.SCR", "LOGIN.CMD\0\0\0\0"s},
           Row{"login.scr", "login.CMD\0\0\0\0"s},
           Row{"A.B.C", "A.CMD\0\0\0\0\0\0\0\0"s},
           Row{"DIAL", "CMD\0\0\0\0\0\0\0\0\0\0"s},
           Row{".", ".CMD\0\0\0\0\0\0\0\0\0"s},
           Row{"ABCDEFGH.SCR", "ABCDEFGH.CMD\0"s},
           Row{"ABCDEFGHIJ.X", "ABCDEFGHIJ.C\0"s},
       }) {
    EXPECT_EQ(str(convertScriptName(scriptField(row.qmodem), true)), row.pmcomm) << row.qmodem;
  }
}

TEST(ConvertScriptName, BlankCases) {
  const std::string zeros(13, '\0');
  EXPECT_EQ(str(convertScriptName(scriptField("LOGIN.SCR"), false)), zeros);
  // A length byte of 0 is no name, whatever the field holds.
  EXPECT_EQ(str(convertScriptName(scriptField(0, "LOGIN.SCR"), true)), zeros);
  // A length byte beyond the field takes its 12 bytes; no period gives CMD.
  EXPECT_EQ(str(convertScriptName(scriptField(40, "ABCDEFGHIJKL"), true)),
            "CMD\0\0\0\0\0\0\0\0\0\0"s);
  // Length 200 is clamped to 12, and the period is the twelfth character, so the cut leaves
  // nothing of CMD.
  EXPECT_EQ(str(convertScriptName(scriptField(200, "ABCDEFGHIJK."), true)), "ABCDEFGHIJK.\0"s);
}

TEST(ConvertDate, BoundsAndWrap) {
  EXPECT_EQ(convertDate(-5), 0);
  EXPECT_EQ(convertDate(0), 0);
  EXPECT_EQ(convertDate(INT32_MIN), 0);
  // The last day below the cutoff gives 0, and the next one jumps straight to a nonzero value.
  EXPECT_EQ(convertDate(29199), 0);
  EXPECT_EQ(convertDate(29200), 313977600);  // 3634 days
  EXPECT_EQ(convertDate(36000), 901497600);  // 10434 days
  // The largest day whose product fits into 32 signed bits, and the next.
  EXPECT_EQ(convertDate(50421), 2147472000);
  // 24856 days give 2147558400 seconds, beyond INT32_MAX; subtracting 2^32 leaves -2147408896.
  EXPECT_EQ(convertDate(50422), -2147408896);
  // 2147458081 days of 86400 seconds: 0xA8BF7C558180, of which 0x7C558180 stays.
  EXPECT_EQ(convertDate(INT32_MAX), 2085978496);
}

}  // namespace
}  // namespace dirvex
