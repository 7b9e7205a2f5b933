/*
 * Checks the exact bytes of single list lines, and the column count they are laid out by, with no
 * list file or write log involved. Most rows pair a fixture record and a found flag with the
 * expected text; line() copies the record into a QmodemEntry and passes it to passwordListLine.
 * The expected strings are built from runs of periods and blanks, so a row shows its own column
 * arithmetic.
 */
#include "passlist/password_list.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/qmodem_fixture.h"

namespace dirvex {
namespace {

using namespace std::string_literals;
using testing::QmodemRecord;

std::string line(const QmodemRecord& record, bool found,
                 const std::string& companion = "QMODEM.5") {
  QmodemEntry entry;
  // Copies raw bytes, so a length byte that disagrees with the text behind it arrives unchanged;
  // the record must hold at least kSize bytes.
  std::memcpy(entry.bytes.data(), record.bytes().data(), QmodemEntry::kSize);
  return passwordListLine(entry, found, companion);
}

std::string dots(std::size_t n) { return std::string(n, '.'); }
std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(PasswordListLine, Layout) {
  struct Row {
    const char* what;
    QmodemRecord record;
    bool found;
    std::string expected;
  };
  // In the first row the name has 11 bytes, so 30 - 11 = 19 periods follow; the 6-byte password
  // brings the column to 36, and 48 - 1 - 36 = 11 blanks come before the companion name.
  const Row rows[] = {
      {"11-byte name, 6-byte password, companion at column 48",
       QmodemRecord("Harbor BBS!").password("secret"), true,
       "Harbor BBS!" + dots(19) + "secret" + blanks(11) + "QMODEM.5\r\n"},
      {"no companion file", QmodemRecord("Harbor BBS!").password("secret"), false,
       "Harbor BBS!" + dots(19) + "secret\r\n"},
      {"trailing blanks are written; the leader is measured without them",
       QmodemRecord("Node  ").password("pw"), false, "Node  " + dots(26) + "pw\r\n"},
      {"a name of blanks only gets 30 periods", QmodemRecord("   ").password("pw"), false,
       "   " + dots(30) + "pw\r\n"},
      {"empty password with a found companion", QmodemRecord("Copper"), true,
       "Copper" + dots(24) + blanks(17) + "QMODEM.5\r\n"},
      {"a password of blanks is a password", QmodemRecord("Copper").password("  "), false,
       "Copper" + dots(24) + "  \r\n"},
      {"control bytes are written but take no column",
       QmodemRecord("A\x01"
                    "B")
           .password("p\x07q"),
       true,
       "A\x01"
       "B" +
           dots(27) + "p\x07q" + blanks(16) + "QMODEM.5\r\n"},
      {"a NUL counts toward the leader but not the column", QmodemRecord("A\0B"s).password("p"),
       true, "A\0B"s + dots(27) + "p" + blanks(17) + "QMODEM.5\r\n"},
      {"a CR in the password starts the column anew", QmodemRecord("Name").password("ab\rcd"), true,
       "Name" + dots(26) + "ab\rcd" + blanks(45) + "QMODEM.5\r\n"},
      {"text reaching column 47 exactly: no blanks",
       QmodemRecord("X" + blanks(3)).password("ABCDEFGHIJKLMN"), true,
       "X" + blanks(3) + dots(29) + "ABCDEFGHIJKLMN" + "QMODEM.5\r\n"},
      {"text past column 47: the companion goes to a new line after 47 blanks",
       QmodemRecord("X" + blanks(26)).password("ABCDEFGHIJKLMN"), true,
       "X" + blanks(26) + dots(29) + "ABCDEFGHIJKLMN\r\n" + blanks(47) + "QMODEM.5\r\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(line(row.record, row.found), row.expected) << row.what;
  }
}

TEST(PasswordListLine, SelectionRule) {
  EXPECT_EQ(line(QmodemRecord("No secrets"), false), "");
  // The length byte decides, not the text behind it.
  QmodemRecord stale("Stale");
  // password() has to come first, since it sets the length that byteAt() then puts back to 0.
  stale.password("old").byteAt(87, 0);
  EXPECT_EQ(line(stale, false), "");
}

TEST(ListColumnAfter, BytesOf32AndAboveTakeAColumnAndCRGoesBack) {
  struct Row {
    std::string text;
    std::size_t column;
  };
  // Bytes from 0x80 up count only because listColumnAfter compares them as unsigned char; as
  // signed ones they would be negative and fall below 32.
  for (const Row& row : {Row{"", 0}, Row{"abc", 3}, Row{" ", 1}, Row{"ab\rc", 1}, Row{"abc\r", 0},
                         Row{"a\tb\n\x1b", 2}, Row{"\x7f\x80\xff", 3}, Row{"a\0b"s, 2}}) {
    EXPECT_EQ(listColumnAfter(row.text), row.column) << row.text;
  }
}

}  // namespace
}  // namespace dirvex
