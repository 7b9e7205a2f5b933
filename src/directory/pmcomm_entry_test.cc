#include "directory/pmcomm_entry.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "support/qmodem_fixture.h"

namespace dirvex {
namespace {

using namespace std::string_literals;
using testing::QmodemRecord;

// Copies a full 118 bytes, so the fixture's bytes() must supply at least that many.
QmodemEntry entryOf(const QmodemRecord& record) {
  QmodemEntry entry;
  std::memcpy(entry.bytes.data(), record.bytes().data(), QmodemEntry::kSize);
  return entry;
}

// The iterator pair gives the string all 122 bytes; building it from a C string would stop at the
// first NUL. Tests can then use substr() with record offsets.
std::string build(const QmodemRecord& record, bool translate = true) {
  PmcommEntry p = buildPmcommEntry(entryOf(record), translate);
  return std::string(p.bytes.begin(), p.bytes.end());
}

TEST(BuildPmcommEntry, WholeRecordByteForByte) {
  QmodemRecord q("Harbor Lights BBS");
  q.phone("1-555-0142").baud(14400).dataBits(8).stopBits(1).parity('E').script("HARBOR.SCR");
  // Day 33970 becomes 8404 days, a difference of 25566, and is stored as 8404 * 86400 = 726105600
  // seconds, 0x2B477E00. The password and companion number are set although the PMcomm record has
  // no field for them, so the comparison also shows that they leave no trace.
  q.dateDays(33970).carried(-2).protocol('K').password("x").companion(7);
  // Written out by hand from the record layout.
  const std::string expected =
      "Harbor Lights BBS\0\0\0\0"s         // 0 name
      "1-555-0142\0\0\0\0\0\0\0\0\0\0\0"s  // 21 phoneNumber
      "14400\0\0"s                         // 42 baudRate
      "EVEN\0"s                            // 49 parityWord
      "8\0"s
      "1\0"s                       // 54 dataBits, 56 stopBits
      "HARBOR.CMD\0\0\0"s          // 58 scriptName
      "\xDE\x00"s                  // 71 protocolCode 222
      "\x01\x00\x01\x00"s          // 73, 75
      "\x00\x7E\x47\x2B"s          // 77 dateSeconds 8404 days
      "\x00\x00"s                  // 81
      "\xFE\xFF"s                  // 83 carriedValue -2
      "\x00\x00\x00\x00\x00\x00"s  // 85, 87, 89
      "\xAE\x00"s                  // 91
      "\x00\x00"s                  // 93
      + std::string(27, '\0');     // 95 zero tail
  // Guards the hand-written literal: a miscounted NUL would shift the later fields, and stopping
  // here tells that apart from an encoder error.
  ASSERT_EQ(expected.size(), 122u);
  EXPECT_EQ(build(q), expected);
}

TEST(BuildPmcommEntry, FieldsAreCutOrPaddedToTheirWidths) {
  struct Row {
    QmodemRecord record;
    std::size_t offset;
    std::string bytes;
  };
  // The last byte of a text field stays NUL, so a width of 21 leaves 20 characters, 7 leaves 6 and
  // 2 leaves 1. That is why 1234567 becomes "123456", 10 data bits become "1", and -1 data bits
  // keep just the minus sign. Spaces in a name are kept.
  const Row rows[] = {
      {QmodemRecord("ABCDEFGHIJKLMNOPQRST"), 0, "ABCDEFGHIJKLMNOPQRST\0"s},
      {QmodemRecord("ABCDEFGHIJKLMNOPQRSTUVWXYZ0"), 0, "ABCDEFGHIJKLMNOPQRST\0"s},
      {QmodemRecord("  padded "), 0, "  padded \0\0\0\0\0\0\0\0\0\0\0\0"s},
      {QmodemRecord().phone(""), 21, std::string(21, '\0')},
      {QmodemRecord().phone("1234567890123456789"), 21, "1234567890123456789\0\0"s},
      {QmodemRecord().baud(2400), 42, "2400\0\0\0"s},
      {QmodemRecord().baud(115200), 42, "115200\0"s},
      {QmodemRecord().baud(1234567), 42, "123456\0"s},
      {QmodemRecord().baud(-1), 42, "-1\0\0\0\0\0"s},
      {QmodemRecord().dataBits(10), 54, "1\0"s},
      {QmodemRecord().dataBits(0), 54, "0\0"s},
      {QmodemRecord().dataBits(-1), 54, "-\0"s},
      {QmodemRecord().stopBits(2), 56, "2\0"s},
      {QmodemRecord().carried(-2), 83, "\xFE\xFF"s},
      {QmodemRecord().carried(0x1234), 83, "\x34\x12"s},
  };
  for (const Row& row : rows) {
    // Only the bytes the row lists are compared; the offset in the message identifies the failing
    // field.
    EXPECT_EQ(build(row.record).substr(row.offset, row.bytes.size()), row.bytes)
        << "at offset " << row.offset;
  }
}

TEST(BuildPmcommEntry, NameLengthBeyondFieldAndNulsInside) {
  // A length byte of 200 takes the 27 bytes of the field; NUL bytes inside
  // the counted text are written like any other byte.
  QmodemRecord q("ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
  q.nameLengthByte(200);
  EXPECT_EQ(build(q).substr(0, 21), "ABCDEFGHIJKLMNOPQRST\0"s);
  QmodemRecord withNul("A\0B"s);
  EXPECT_EQ(build(withNul).substr(0, 4), "A\0B\0"s);
}

TEST(BuildPmcommEntry, NoEntryIsAllZero) {
  // The length byte of 1 makes the record count as in use, as buildPmcommEntry expects, while the
  // rest stays as the empty fixture gives it.
  QmodemRecord q = QmodemRecord::empty();
  q.nameLengthByte(1);
  std::string bytes = build(q, false);
  EXPECT_NE(bytes, std::string(122, '\0'));
  // With translation off the script field is blank, so it cannot be what makes the record nonzero.
  EXPECT_EQ(bytes.substr(58, 13), std::string(13, '\0'));
}

// `bytes` must hold at least 122 bytes, since the copy length is fixed.
PmcommEntry entryFromBytes(const std::string& bytes) {
  PmcommEntry p;
  std::memcpy(p.bytes.data(), bytes.data(), PmcommEntry::kSize);
  return p;
}

TEST(DecodePmcommEntry, GivesBackWhatTheEncoderWrote) {
  // Each row: a Qmodem record, and the fields its PMcomm entry must decode
  // to, written out by hand.
  struct Row {
    QmodemRecord record;
    bool translate = true;
    // Filled by position in the order PmcommFields declares its members, which differs from the
    // record's: parityWord comes before dataBits, and protocolCode, dateSeconds and carriedValue
    // come last.
    PmcommFields fields;
  };
  // What a row does not set comes from the fixture's defaults, such as the phone number "555-0100"
  // in the second row and the baud rate "2400" in the third. Converted values stay converted:
  // parity 'S' decodes as "SPAC", not as the letter, and -123456 baud is cut to "-12345".
  const Row rows[] = {
      {QmodemRecord("Harbor Lights BBS")
           .phone("1-555-0142")
           .baud(14400)
           .dataBits(8)
           .stopBits(1)
           .parity('S')
           .script("HARBOR.SCR")
           .dateDays(33970)
           .carried(-2)
           .protocol('A'),
       true,
       {"Harbor Lights BBS", "1-555-0142", "14400", "SPAC", "8", "1", "HARBOR.CMD", 711,
        8404 * 86400, -2}},
      // Cut to the widths: 20 name bytes, 6 digits, 1 digit; a NUL inside
      // a name ends its text.
      {QmodemRecord("ABCDEFGHIJKLMNOPQRSTUVWXYZ0").baud(-123456).dataBits(-7).stopBits(12),
       false,
       {"ABCDEFGHIJKLMNOPQRST", "555-0100", "-12345", "NONE", "-", "1", "", 231, 0, 0}},
      {QmodemRecord("A\0B"s).phone("").parity('O').script("X").protocol('B').dateDays(29200),
       true,
       {"A", "", "2400", "ODD", "8", "1", "CMD", 150, 3634 * 86400, 0}},
  };
  for (const Row& row : rows) {
    const PmcommFields f = decodePmcommEntry(buildPmcommEntry(entryOf(row.record), row.translate));
    const PmcommFields& e = row.fields;
    EXPECT_EQ(f.name, e.name);
    EXPECT_EQ(f.phoneNumber, e.phoneNumber);
    EXPECT_EQ(f.baudRate, e.baudRate);
    EXPECT_EQ(f.parityWord, e.parityWord);
    EXPECT_EQ(f.dataBits, e.dataBits);
    EXPECT_EQ(f.stopBits, e.stopBits);
    EXPECT_EQ(f.scriptName, e.scriptName);
    EXPECT_EQ(f.protocolCode, e.protocolCode);
    EXPECT_EQ(f.dateSeconds, e.dateSeconds);
    EXPECT_EQ(f.carriedValue, e.carriedValue);
    EXPECT_TRUE(hasFixedWords(buildPmcommEntry(entryOf(row.record), row.translate)));
  }
}

TEST(DecodePmcommEntry, AnyBytesDecode) {
  // A field without a NUL gives all its bytes; 8-bit bytes stand as they are.
  std::string bytes(122, '\xFF');
  const PmcommFields f = decodePmcommEntry(entryFromBytes(bytes));
  EXPECT_EQ(f.name, std::string(21, '\xFF'));
  EXPECT_EQ(f.baudRate, std::string(7, '\xFF'));
  // FF FF read as a signed int16 is -1; an unsigned reading would give 65535.
  EXPECT_EQ(f.protocolCode, -1);
  EXPECT_EQ(f.dateSeconds, -1);
  EXPECT_FALSE(hasFixedWords(entryFromBytes(bytes)));
  EXPECT_FALSE(isClosingRecord(entryFromBytes(bytes)));
  EXPECT_TRUE(isClosingRecord(entryFromBytes(std::string(122, '\0'))));
  bytes = std::string(122, '\0');
  // Index 121 is the last byte of the record, so a scan that stopped short of the end would
  // wrongly report a closing record.
  bytes[121] = 1;  // one byte of the zero tail
  EXPECT_FALSE(isClosingRecord(entryFromBytes(bytes)));
}

// The changes buildPmcommEntry tells, each on an entry that has only it,
// and the bytes it writes are those it writes when nobody asks.
TEST(BuildPmcommEntry, TellsEachChangeItMakes) {
  using C = EntryChange;
  struct Row {
    const char* what = "";
    QmodemRecord record;
    bool translate = true;
    std::initializer_list<C> kinds;
  };
  const Row rows[] = {
      {"plain", QmodemRecord("Plain").script("DIAL.CMD"), true, {}},
      {"name of 20", QmodemRecord("ABCDEFGHIJKLMNOPQRST"), true, {}},
      {"name of 21", QmodemRecord("ABCDEFGHIJKLMNOPQRSTU"), true, {C::kNameCut}},
      {"NUL in the phone number",
       QmodemRecord().phone("555\0"s
                            "0142"),
       true,
       {C::kPhoneCut}},
      {"baud of 7 digits", QmodemRecord().baud(1234567), true, {C::kBaudCut}},
      {"baud of 6 digits", QmodemRecord().baud(115200), true, {}},
      {"baud -1", QmodemRecord().baud(-1), true, {}},
      {"parity n", QmodemRecord().parity('n'), true, {C::kParityDefault}},
      {"parity S", QmodemRecord().parity('S'), true, {}},
      {"data bits 10", QmodemRecord().dataBits(10), true, {C::kDataBitsCut}},
      {"stop bits -1", QmodemRecord().stopBits(-1), true, {C::kStopBitsCut}},
      {"script translated", QmodemRecord().script("LOGIN.SCR"), true, {C::kScriptTranslated}},
      {"script cut",
       QmodemRecord().script("ABCDEFGHIJ.X"),
       true,
       {C::kScriptTranslated, C::kScriptCut}},
      {"script left blank", QmodemRecord().script("LOGIN.CMD"), false, {C::kScriptLeftBlank}},
      {"no script, blank", QmodemRecord(), false, {}},
      {"protocol z", QmodemRecord().protocol('z'), true, {C::kProtocolDefault}},
      {"protocol R", QmodemRecord().protocol('R'), true, {}},
      {"no date", QmodemRecord().dateDays(0), true, {}},
      {"date 29199", QmodemRecord().dateDays(29199), true, {C::kDateDropped}},
      {"date -5", QmodemRecord().dateDays(-5), true, {C::kDateDropped}},
      {"last exact date", QmodemRecord().dateDays(25566 + 24855), true, {}},
      {"first wrapped date", QmodemRecord().dateDays(25566 + 24856), true, {C::kDateWrapped}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EntryChanges changes;
    const PmcommEntry told = buildPmcommEntry(entryOf(row.record), row.translate, &changes);
    EXPECT_EQ(told.bytes, buildPmcommEntry(entryOf(row.record), row.translate).bytes);
    EntryChanges expected;
    for (C kind : row.kinds) expected.add(kind);
    EXPECT_EQ(changes.kinds, expected.kinds);
  }
}

TEST(BuildPmcommEntry, TellsTheLengthsOfACutText) {
  EntryChanges changes;
  QmodemRecord q("Twenty-seven characters ok!");
  q.phone(
       "12\0"s
       "34")
      .script("ABCDEFGHIJ.X");
  buildPmcommEntry(entryOf(q), true, &changes);
  EXPECT_EQ(changes.nameFrom, 27);
  EXPECT_EQ(changes.nameTo, 20);
  EXPECT_EQ(changes.phoneFrom, 5);
  EXPECT_EQ(changes.phoneTo, 2);
  EXPECT_EQ(changes.scriptFrom, 14);  // ABCDEFGHIJ.CMD
  EXPECT_EQ(changes.scriptTo, 12);
}

}  // namespace
}  // namespace dirvex
