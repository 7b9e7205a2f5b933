/*
 * Checks the listing by its exact text: each test builds a directory file in memory, runs
 * writeListing() into a string and compares the whole output, blanks and line ends included.
 * PMcomm records are made by the program's own encoder from Qmodem fixtures, so those tests depend
 * on the encoder as well as on the decoder. calendarDate(), appendEscaped() and detectFormat() are
 * also tested directly, mostly at the edges of their ranges.
 */
#include "show/listing.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "directory/pmcomm_entry.h"
#include "support/qmodem_fixture.h"

namespace dirvex {
namespace {

using namespace std::string_literals;
using testing::QmodemRecord;

// Joins the parts it is given, so the tests do not depend on how the listing is split into calls
// of put().
class StringSink : public LineSink {
 public:
  void put(std::string_view text) override { text_ += text; }
  std::string text_;
};

// The span points into `text`, so the string has to live as long as the span is used.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives the table unless a style is passed, since both flags of ListingStyle are false by default.
std::string listing(const std::string& file, DirectoryFormat format, ListingStyle style = {}) {
  StringSink sink;
  writeListing(bytesOf(file), format, style, sink);
  return sink.text_;
}

// The PMcomm record the program's own encoder makes of `record`.
std::string encoded(const QmodemRecord& record, bool translate = true) {
  QmodemEntry q;
  std::memcpy(q.bytes.data(), record.bytes().data(), QmodemEntry::kSize);
  const PmcommEntry p = buildPmcommEntry(q, translate);
  return std::string(p.bytes.begin(), p.bytes.end());
}

// Built by count, because a string made from a plain literal of NULs would be empty.
std::string closing() { return std::string(122, '\0'); }

// Day 8404 is Qmodem day 33970 and -25566 is Qmodem day 0. Days -719468 and -719469 lie on the two
// sides of an era's start, where the division has to round down. Days 2932896 and 2932897 are
// where the year gains a fifth digit, and the last row is the lowest 32-bit value.
TEST(CalendarDate, ProlepticGregorianDays) {
  const struct {
    std::int64_t day;
    const char* date;
  } rows[] = {
      {0, "1970-01-01"},
      {-1, "1969-12-31"},
      {8404, "1993-01-04"},
      {11016, "2000-02-29"},
      {-25566, "1900-01-02"},
      {-719468, "0000-03-01"},
      {-719469, "0000-02-29"},
      {-719834, "-0001-03-01"},
      {2932896, "9999-12-31"},
      {2932897, "10000-01-01"},
      {-2147483648LL, "-5877641-06-23"},
  };
  for (const auto& row : rows) EXPECT_EQ(calendarDate(row.day), row.date) << row.day;
}

TEST(AppendEscaped, OnlyPrintableAsciiStandsAsItIs) {
  std::string out;
  // The s suffix keeps the length of the literal; without it the text would end at the NUL and the
  // z behind it would be lost.
  appendEscaped(out, "A~ \x1B[2J\\\x7F\x80\xFF\0z"s);
  EXPECT_EQ(out, "A~ \\x1B[2J\\\\\\x7F\\x80\\xFF\\x00z");
}

// The third record holds the awkward values: negative numbers, empty texts, a tab as parity and a
// NUL as protocol letter. Its day number -5 gives -5 - 25566 = -25571, which is 1899-12-28.
TEST(Listing, QmodemTableEveryColumn) {
  const std::string file =
      QmodemRecord("Harbor Lights BBS")
          .phone("1-555-0142")
          .baud(14400)
          .dataBits(8)
          .stopBits(1)
          .parity('N')
          .script("HARBOR.SCR")
          .dateDays(33970)
          .protocol('Z')
          .password("seagull")
          .companion(1)
          .bytes() +
      QmodemRecord::empty().byteAt(30, 5).bytes() +  // empty: only the name's length counts
      QmodemRecord("Esc\x1B[31mRed\\\xE9t\xE9"s)
          .phone("")
          .baud(-1)
          .dataBits(-7)
          .stopBits(2)
          .parity('\t')
          .script("")
          .dateDays(-5)
          .protocol('\0')
          .companion(-32768)
          .bytes() +
      "xyz"s;  // not a whole record
  // Row 3 follows row 1 because a record left out keeps its number. The second name has 15 bytes
  // but 25 characters once escaped, and that sets the width of its column.
  EXPECT_EQ(
      listing(file, DirectoryFormat::kQmodem),
      "Record  Name                       Phone        Baud  Data  Parity  Stop  Script      "
      "Protocol  Date        Companion  Password\n"
      "     1  Harbor Lights BBS          1-555-0142  14400     8  N          1  HARBOR.SCR  "
      "Z         1993-01-04          1  yes\n"
      "     3  Esc\\x1B[31mRed\\\\\\xE9t\\xE9                 -1    -7  \\x09       2            "
      "  \\x00      1899-12-28     -32768  no\n"
      "Qmodem directory: 2 entries shown, 1 empty record, 3 bytes behind the last whole "
      "record.\n");
}

TEST(Listing, PmcommTableEndsAtTheClosingRecord) {
  const std::string first = encoded(QmodemRecord("Harbor Lights BBS")
                                        .phone("1-555-0142")
                                        .baud(14400)
                                        .parity('S')
                                        .script("HARBOR.SCR")
                                        .dateDays(33970)
                                        .carried(-2)
                                        .protocol('A'));
  const std::string old = encoded(QmodemRecord("Old\xFFNode").baud(1234567).protocol('K'), false);
  // Four records and one more byte, 4 * 122 + 1 = 489. The second record closes the directory, so
  // the fourth, all-zero too, counts as an empty one behind it.
  const std::string file = first + closing() + old + closing() + "\x01"s;
  // HARBOR.SCR shows as HARBOR.CMD and 1234567 as 123456, because the listing tells what the
  // PMcomm record holds and not the Qmodem values it was built from.
  EXPECT_EQ(listing(file, DirectoryFormat::kPmcomm),
            "Record  Name               Phone       Baud    Parity  Data  Stop  Script      "
            "Protocol  Date        Carried\n"
            "     1  Harbor Lights BBS  1-555-0142  14400   SPAC    8     1     HARBOR.CMD       "
            "711  1993-01-04       -2\n"
            "Behind the closing record (these records count for nothing):\n"
            "     3  Old\\xFFNode        555-0100    123456  NONE    8     1                      "
            "222  -                 0\n"
            "PMcomm directory: 1 entry shown, 2 records behind the closing record (1 of them "
            "empty), 1 byte behind the last whole record.\n");
}

TEST(Listing, PmcommWithoutClosingRecordAndEmptyFiles) {
  std::string entry = encoded(QmodemRecord("A"));
  // The four bytes are little-endian 0xFFFEAE80, which is -86400 as a signed number. As many bytes
  // go in as come out, so the record keeps its 122 bytes.
  entry.replace(77, 4, "\x80\xAE\xFE\xFF"s);  // -86400 seconds
  EXPECT_EQ(listing(entry, DirectoryFormat::kPmcomm),
            "Record  Name  Phone     Baud  Parity  Data  Stop  Script  Protocol  Date        "
            "Carried\n"
            "     1  A     555-0100  2400  NONE    8     1                  231  1969-12-31        "
            "0\n"
            "PMcomm directory: 1 entry shown, no closing record.\n");
  // With no rows the headers alone set the widths, and a count of 0 takes the plural.
  EXPECT_EQ(listing("", DirectoryFormat::kQmodem),
            "Record  Name  Phone  Baud  Data  Parity  Stop  Script  Protocol  Date  Companion  "
            "Password\n"
            "Qmodem directory: 0 entries shown, 0 empty records.\n");
}

TEST(Listing, CsvKeepsTheBytesAndQuotesWhereNeeded) {
  // The name needs quotes for its comma and its double quotes, the phone number for its CR LF.
  const std::string file = encoded(QmodemRecord("Say \"hi\", \x01\xE9").phone("1\r\n2")) +
                           closing() + encoded(QmodemRecord("Behind"));
  EXPECT_EQ(listing(file, DirectoryFormat::kPmcomm, {.csv = true}),
            "Record,Name,Phone,Baud,Parity,Data,Stop,Script,Protocol,Date,Carried,Behind\r\n"
            "1,\"Say \"\"hi\"\", \x01\xE9\",\"1\r\n2\",2400,NONE,8,1,,231,-,0,no\r\n"
            "3,Behind,555-0100,2400,NONE,8,1,,231,-,0,yes\r\n"s);
  // Once escaped, the phone number holds no CR or LF and loses its quotes; the name keeps them for
  // the comma and the double quotes, which escaping leaves alone.
  EXPECT_EQ(listing(file, DirectoryFormat::kPmcomm, {.csv = true, .escapeCsvTexts = true}),
            "Record,Name,Phone,Baud,Parity,Data,Stop,Script,Protocol,Date,Carried,Behind\r\n"
            "1,\"Say \"\"hi\"\", \\x01\\xE9\",1\\x0D\\x0A2,2400,NONE,8,1,,231,-,0,no\r\n"
            "3,Behind,555-0100,2400,NONE,8,1,,231,-,0,yes\r\n"s);
  // The Password column says yes where the record holds "x". The fixture's day number is 0 here,
  // hence 1900-01-02.
  EXPECT_EQ(
      listing(QmodemRecord("A,B").password("x").bytes(), DirectoryFormat::kQmodem, {.csv = true}),
      "Record,Name,Phone,Baud,Data,Parity,Stop,Script,Protocol,Date,Companion,Password\r\n"
      "1,\"A,B\",555-0100,2400,8,N,1,,Z,1900-01-02,0,yes\r\n");
}

// Most content cases have 250 bytes, which is 2 * 118 + 14 and 2 * 122 + 6, so the length fits
// neither format. The empty file fits both by length; it has no closing record, which leaves
// Qmodem.
TEST(DetectFormat, LengthThenContentThenTheGivenFormat) {
  using D = Detection;
  const std::string entry = encoded(QmodemRecord("Node"));
  // An entry whose bytes also fit as a Qmodem record: empty name, a short
  // phone number; with its closing record and 6 more bytes neither length
  // decides.
  const std::string both = encoded(QmodemRecord("").phone("12")) + closing() + "\0\0\0\0\0\0"s;
  // Each row owns its bytes as a string, so the span made from it in the loop stays valid during
  // the call.
  const struct {
    std::string bytes;
    std::optional<DirectoryFormat> given;
    Detection expected;
  } rows[] = {
      {QmodemRecord("Q").bytes(), std::nullopt, D::kQmodem},
      {entry + closing(), std::nullopt, D::kPmcomm},
      // By length, whatever the content and --format say.
      {std::string(118, '\xFF'), DirectoryFormat::kPmcomm, D::kQmodem},
      {std::string(122, '\xFF'), DirectoryFormat::kQmodem, D::kPmcomm},
      // By content: 250 bytes.
      {entry + closing() + "\0\0\0\0\0\0"s, std::nullopt, D::kPmcomm},
      {QmodemRecord("Q").bytes() + QmodemRecord("R").bytes() + "\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s,
       std::nullopt, D::kQmodem},
      {entry + std::string(128, '\0'), std::nullopt, D::kPmcomm},
      // Both fit, or neither: the given format decides, else it stays open.
      {both, std::nullopt, D::kAmbiguous},
      {both, DirectoryFormat::kQmodem, D::kQmodem},
      {both, DirectoryFormat::kPmcomm, D::kPmcomm},
      {std::string(250, '\xFF'), std::nullopt, D::kNeither},
      {std::string(250, '\xFF'), DirectoryFormat::kPmcomm, D::kPmcomm},
      // 7198 bytes are 61 Qmodem and 59 PMcomm records.
      {std::string(7198, '\0'), std::nullopt, D::kAmbiguous},
      {"", std::nullopt, D::kQmodem},  // no record; every length byte fits
  };
  for (const auto& row : rows) {
    EXPECT_EQ(detectFormat(bytesOf(row.bytes), row.given), row.expected)
        << row.bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace dirvex
