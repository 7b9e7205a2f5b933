/*
 * Exercises the directory listing from raw record bytes to finished text, comparing whole outputs
 * so that column widths, escapes and line ends all count. Records are built in the Qmodem layout
 * by a fixture; PMcomm records come from passing such a record through the program's own encoder,
 * so those expectations also depend on what the encoder does to a field. Small helpers supply a
 * default code page, gather the sink's text and, for CSV, put the header row before the rows.
 * Separate tests cover the date arithmetic, the escaping, the field names of --fields and the
 * choice of a format from length and content.
 */
#include "show/listing.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "directory/pmcomm_entry.h"
#include "show/code_page.h"
#include "support/qmodem_fixture.h"

namespace dirvex {
namespace {

using namespace std::string_literals;
using testing::QmodemRecord;

// Joins the parts in the order they arrive. The parts carry their own line ends, so nothing is
// added between them and the result can be compared byte for byte.
class StringSink : public LineSink {
 public:
  void put(std::string_view text) override { text_ += text; }
  std::string text_;
};

// The span borrows the string's storage, so the string must outlive every use of it. A temporary
// is good only until the end of the full expression that makes it.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Opened once and kept until the program exits, because ListingStyle holds a bare pointer to its
// code page and does not own it.
const CodePage& rawPage() {
  static const std::unique_ptr<CodePage> page = CodePage::open("raw", "UTF-8");
  return *page;
}

// Takes the style by value so that a missing code page can be filled in here; writeListing()
// requires one that is not null. Tests that name no code page therefore see raw texts, with bytes
// such as 0xE9 as \xE9.
std::string listing(const std::string& file, DirectoryFormat format, ListingStyle style = {}) {
  if (style.codePage == nullptr) style.codePage = &rawPage();
  StringSink sink;
  writeListing(bytesOf(file), format, style, sink);
  return sink.text_;
}

// The PMcomm record the program's own encoder makes of `record`.
std::string encoded(const QmodemRecord& record, bool translate = true) {
  // The fixture's bytes are copied into the entry unchanged, so they must hold at least
  // QmodemEntry::kSize bytes. The encoder then decides what the PMcomm record says: with
  // translation on, the script HARBOR.SCR comes out as HARBOR.CMD.
  QmodemEntry q;
  std::memcpy(q.bytes.data(), record.bytes().data(), QmodemEntry::kSize);
  const PmcommEntry p = buildPmcommEntry(q, translate);
  return std::string(p.bytes.begin(), p.bytes.end());
}

// One PMcomm record of zeros, 122 bytes long. The first one in a file ends its entries; a later
// one is just an empty record behind it.
std::string closing() { return std::string(122, '\0'); }

TEST(CalendarDate, ProlepticGregorianDays) {
  // The rows sit on the edges of the calendar rule. Year 2000 has a 29 February, and so does year
  // 0, which is why -0001-03-01 lies 366 days before 0000-03-01: -719468 - 366 = -719834. Past
  // 9999 the year takes a fifth digit, and the last row is the smallest 32-bit number.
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
  // The s suffix makes the length count the NUL, so the bytes behind it are tested too. The tilde
  // (0x7E) is the last byte that stands as it is; 0x7F is the first above it to be escaped.
  appendEscaped(out, "A~ \x1B[2J\\\x7F\x80\xFF\0z"s);
  EXPECT_EQ(out, "A~ \\x1B[2J\\\\\\x7F\\x80\\xFF\\x00z");
}

TEST(Listing, QmodemTableEveryColumn) {
  // Day numbers turn into dates by subtracting 25566: 33970 gives day 8404, 1993-01-04, and -5
  // gives 1899-12-28. For the limit, 50421 - 25566 = 24855 days are 2147472000 seconds, which fit
  // in a signed 32-bit number; one day more makes 2147558400, which does not, hence "date wraps".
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
          .carried(-3)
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
      // Day 0 stores no date; 50421 is the last day whose seconds fit.
      QmodemRecord("Zero").dateDays(0).bytes() + QmodemRecord("Last").dateDays(50421).bytes() +
      QmodemRecord("Wraps").dateDays(50422).bytes() + "xyz"s;  // not a whole record
  // Record numbers count positions in the file, so the empty second record leaves a gap between 1
  // and 3. Column widths follow the text as shown: the escaped name takes 25 cells, more than its
  // bytes, and sets the width of Name.
  EXPECT_EQ(
      listing(file, DirectoryFormat::kQmodem),
      "Record  Name                       Phone        Baud  Data  Parity  Stop  Script      "
      "Protocol  Date        Mark          Carried  Companion  Password\n"
      "     1  Harbor Lights BBS          1-555-0142  14400     8  N          1  HARBOR.SCR  "
      "Z         1993-01-04                     -3          1  yes\n"
      "     3  Esc\\x1B[31mRed\\\\\\xE9t\\xE9                 -1    -7  \\x09       2            "
      "  \\x00      1899-12-28  date dropped        0     -32768  no\n"
      "     4  Zero                       555-0100     2400     8  N          1              "
      "Z         -                               0          0  no\n"
      "     5  Last                       555-0100     2400     8  N          1              "
      "Z         2038-01-19                      0          0  no\n"
      "     6  Wraps                      555-0100     2400     8  N          1              "
      "Z         2038-01-20  date wraps          0          0  no\n"
      "Qmodem directory: 5 entries shown, 1 empty record, 3 bytes behind the last whole "
      "record.\n");
}

TEST(Listing, PmcommTableEndsAtTheClosingRecord) {
  // Some values change on the way through the encoder: parity S becomes SPAC and protocol A
  // becomes 711. The expected table shows these stored texts, not the Qmodem values given here.
  const std::string first = encoded(QmodemRecord("Harbor Lights BBS")
                                        .phone("1-555-0142")
                                        .baud(14400)
                                        .parity('S')
                                        .script("HARBOR.SCR")
                                        .dateDays(33970)
                                        .carried(-2)
                                        .protocol('A'));
  // The baud rate has seven digits and the PMcomm record keeps six characters of it, so the table
  // shows 123456.
  const std::string old = encoded(QmodemRecord("Old\xFFNode").baud(1234567).protocol('K'), false);
  // Four whole records and one odd byte. The first zero record takes number 2, so the old entry is
  // number 3; the second zero record gets no row but is still counted, giving two records behind
  // the closing one, one of them empty.
  const std::string file = first + closing() + old + closing() + "\x01"s;
  EXPECT_EQ(listing(file, DirectoryFormat::kPmcomm),
            "Record  Name               Phone       Baud    Data  Parity  Stop  Script      "
            "Protocol  Date        Carried\n"
            "     1  Harbor Lights BBS  1-555-0142  14400   8     SPAC    1     HARBOR.CMD       "
            "711  1993-01-04       -2\n"
            "Behind the closing record (these records count for nothing):\n"
            "     3  Old\\xFFNode        555-0100    123456  8     NONE    1                      "
            "222  -                 0\n"
            "PMcomm directory: 1 entry shown, 2 records behind the closing record (1 of them "
            "empty), 1 byte behind the last whole record.\n");
}

TEST(Listing, PmcommWithoutClosingRecordAndEmptyFiles) {
  std::string entry = encoded(QmodemRecord("A"));
  // Overwrites the stored date, four bytes from offset 77 with the lowest byte first. Exactly four
  // bytes replace four, so the record keeps its length. Minus 86400 seconds is one whole day
  // before 1970-01-01, which checks that dates before the epoch are not taken for "no date".
  entry.replace(77, 4, "\x80\xAE\xFE\xFF"s);  // -86400 seconds
  EXPECT_EQ(listing(entry, DirectoryFormat::kPmcomm, {.againstContent = true}),
            "Record  Name  Phone     Baud  Data  Parity  Stop  Script  Protocol  Date        "
            "Carried\n"
            "     1  A     555-0100  2400  8     NONE    1                  231  1969-12-31        "
            "0\n"
            "PMcomm directory: 1 entry shown, no closing record; listed as --format asks, though "
            "its content is not a PMcomm directory's.\n");
  // With no records the header row and the summary line are still written, and every column is
  // only as wide as its header.
  EXPECT_EQ(listing("", DirectoryFormat::kQmodem),
            "Record  Name  Phone  Baud  Data  Parity  Stop  Script  Protocol  Date  Mark  Carried  "
            "Companion  Password\n"
            "Qmodem directory: 0 entries shown, 0 empty records.\n");
}

// Writes the header row itself because writeListing() gives rows only; that lets several files
// share one header. Both calls get the same style, since its fields decide the columns of the
// header and of the rows alike.
std::string csv(const std::string& file, DirectoryFormat format, ListingStyle style = {}) {
  if (style.codePage == nullptr) style.codePage = &rawPage();
  StringSink sink;
  writeCsvHeader(style, sink);
  writeListing(bytesOf(file), format, style, sink);
  return sink.text_;
}

TEST(Listing, CsvOneColumnSetForBothFormats) {
  // The name holds double quotes, a comma, a control byte and a byte above 0x7F, and the phone a
  // CR LF, so the reasons for quoting and for escaping meet in one record. The closing record gets
  // no row, but the record behind it does.
  const std::string file = encoded(QmodemRecord("Say \"hi\", \x01\xE9").phone("1\r\n2")) +
                           closing() + encoded(QmodemRecord("Behind"));
  const std::string header =
      "File,Format,Record,Name,Phone,Baud,Data,Parity,Stop,Script,Protocol,Date,Mark,Carried,"
      "Companion,Password,Behind\r\n";
  // The file name is quoted by the same rule as the texts. Mark, Companion and Password stay empty
  // because PMcomm has no such fields, while their commas keep the columns the same for both
  // formats.
  EXPECT_EQ(
      csv(file, DirectoryFormat::kPmcomm, {.kind = ListingKind::kCsv, .file = "P,1"}),
      header +
          "\"P,1\",pmcomm,1,\"Say \"\"hi\"\", \x01\xE9\",\"1\r\n2\",2400,8,NONE,1,,231,-,,0,,,"
          "no\r\n"
          "\"P,1\",pmcomm,3,Behind,555-0100,2400,8,NONE,1,,231,-,,0,,,yes\r\n"s);
  // Escaping comes before the decision to quote: the phone becomes 1\x0D\x0A2, holds no line end
  // any more and stands without quotes, while the name keeps its quotes for the comma and the
  // double quotes in it.
  EXPECT_EQ(csv(file, DirectoryFormat::kPmcomm,
                {.kind = ListingKind::kCsv, .file = "P", .escapeCsvTexts = true}),
            header +
                "P,pmcomm,1,\"Say \"\"hi\"\", \\x01\\xE9\",1\\x0D\\x0A2,2400,8,NONE,1,,231,-,,0,,,"
                "no\r\n"
                "P,pmcomm,3,Behind,555-0100,2400,8,NONE,1,,231,-,,0,,,yes\r\n"s);
  // Day 100 is 100 - 25566 = -25466, or 1900-04-12. Behind is a PMcomm matter, so a Qmodem row
  // ends in an empty field.
  EXPECT_EQ(
      csv(QmodemRecord("A,B").password("x").dateDays(100).bytes(), DirectoryFormat::kQmodem,
          {.kind = ListingKind::kCsv, .file = "Q"}),
      header + "Q,qmodem,1,\"A,B\",555-0100,2400,8,N,1,,Z,1900-04-12,date dropped,0,0,yes,\r\n");
  // --fields chooses the CSV's columns too, behind File and Format.
  EXPECT_EQ(csv(QmodemRecord("A").bytes(), DirectoryFormat::kQmodem,
                {.kind = ListingKind::kCsv, .fields = {Field::kPhone, Field::kName}, .file = "Q"}),
            "File,Format,Phone,Name\r\nQ,qmodem,555-0100,A\r\n");
}

TEST(Listing, TextsInTheirCodePage) {
  // CP437 and CP850 agree on these letters and differ on 0x9B (a cent
  // sign, an o with a stroke).
  const std::string file = QmodemRecord("Caf\x82 M\x81nchen \x9B").script("\x1B\\A").bytes();
  // Hands the caller ownership of the code page; it must be held in a variable while a style
  // points at it.
  const auto page = [](const char* name, const char* locale) {
    return CodePage::open(name, locale);
  };
  const struct {
    const char* encoding;
    const char* locale;
    std::string row;
  } rows[] = {
      {"cp437", "UTF-8", "     1  Caf\xC3\xA9 M\xC3\xBCnchen \xC2\xA2  \\x1B\\\\A"},
      {"CP850", "UTF-8", "     1  Caf\xC3\xA9 M\xC3\xBCnchen \xC3\xB8  \\x1B\\\\A"},
      // A locale of ASCII alone shows none of them; one of Latin-1 all but
      // the cent sign's neighbour.
      {"cp437", "ANSI_X3.4-1968", "     1  Caf\\x82 M\\x81nchen \\x9B  \\x1B\\\\A"},
      {"cp850", "ISO-8859-1", "     1  Caf\xE9 M\xFCnchen \xF8  \\x1B\\\\A"},
      {"raw", "UTF-8", "     1  Caf\\x82 M\\x81nchen \\x9B  \\x1B\\\\A"},
  };
  for (const auto& row : rows) {
    const auto codePage = page(row.encoding, row.locale);
    ASSERT_NE(codePage, nullptr) << row.encoding;
    const std::string table = listing(
        file, DirectoryFormat::kQmodem,
        {.codePage = codePage.get(), .fields = {Field::kRecord, Field::kName, Field::kScript}});
    // Skips the header row and compares one character more than the expected row, its line end, so
    // that trailing blanks or further columns would fail the test too.
    EXPECT_EQ(table.substr(table.find('\n') + 1, row.row.size() + 1), row.row + "\n")
        << row.encoding << " in " << row.locale;
  }
  EXPECT_EQ(CodePage::open("no-such-code-page", "UTF-8"), nullptr);
  // The CSV is UTF-8 decoded from the code page.
  const auto cp437 = page("cp437", "ANSI_X3.4-1968");
  // The locale is ASCII, yet the accented letters come out as UTF-8: the CSV does not depend on
  // what the terminal can show. No file name is set, so the row starts with an empty field.
  EXPECT_EQ(csv(file, DirectoryFormat::kQmodem,
                {.kind = ListingKind::kCsv, .codePage = cp437.get(), .fields = {Field::kName}}),
            "File,Format,Name\r\n,qmodem,Caf\xC3\xA9 M\xC3\xBCnchen \xC2\xA2\r\n");
}

TEST(Listing, JsonLines) {
  const auto cp437 = CodePage::open("cp437", "UTF-8");
  const std::string qmodem = QmodemRecord("Caf\x82\x01\"").password("x").dateDays(0).bytes();
  // The code page decodes the name, so no "encoding" member appears. Day 0 gives a null date, and
  // the password is reported only as true. The UTF-8 bytes stand in an ordinary literal between
  // the raw ones, because a raw literal would keep \xC3 as four characters.
  EXPECT_EQ(listing(qmodem, DirectoryFormat::kQmodem,
                    {.kind = ListingKind::kJson, .codePage = cp437.get(), .file = "a\"b"}),
            R"({"file":"a\"b","format":"qmodem","record":1,"name":"Caf)"
            "\xC3\xA9"
            R"(\u0001\"","phone":"555-0100","baud":2400,"data":8,"parity":"N","stop":1,)"
            R"("script":"","protocol":"Z","date":null,"mark":null,"carried":0,"companion":0,)"
            R"("password":true})"
            "\n");
  // Raw: bytes 0x80 to 0xFF as U+0080 to U+00FF, and said so.
  const std::string pmcomm =
      encoded(QmodemRecord("\xE9\x85").dateDays(33970)) + closing() + encoded(QmodemRecord("B"));
  EXPECT_EQ(listing(pmcomm, DirectoryFormat::kPmcomm,
                    {.kind = ListingKind::kJson,
                     .fields = {Field::kName, Field::kDate, Field::kCompanion, Field::kBehind},
                     .file = "P"}),
            R"({"file":"P","format":"pmcomm","encoding":"raw","record":1,"name":")"
            "\xC3\xA9"
            R"(\u0085","date":"1993-01-04","behind":false})"
            "\n"
            R"({"file":"P","format":"pmcomm","encoding":"raw","record":3,"name":"B","date":null,)"
            R"("behind":true})"
            "\n");
}

TEST(Listing, ATableThatFitsItsWidth) {
  const std::string file =
      QmodemRecord("Midnight Express Node 2").phone("1-555-0111-2222-333").dateDays(29199).bytes() +
      QmodemRecord("Caf\x82").bytes();
  const auto utf8 = CodePage::open("cp437", "UTF-8");
  const auto ascii = CodePage::open("cp437", "ANSI_X3.4-1968");
  // The narrow set, cut from the widest text column down to 60 cells.
  EXPECT_EQ(listing(file, DirectoryFormat::kQmodem, {.codePage = utf8.get(), .width = 60}),
            "Record  Name       Phone      Baud  Date        Mark\n"
            "     1  Midnight\xE2\x80\xA6  1-555-01\xE2\x80\xA6  2400  1979-12-13  date dropped\n"
            "     2  Caf\xC3\xA9       555-0100   2400  -\n"
            "Qmodem directory: 2 entries shown, 0 empty records.\n");
  // The ASCII ellipsis takes three cells instead of one, so six characters of the name remain
  // instead of eight. The escaped \x82 makes the second name 7 cells wide, which still fits in 9.
  EXPECT_EQ(listing(file, DirectoryFormat::kQmodem, {.codePage = ascii.get(), .width = 60}),
            "Record  Name       Phone      Baud  Date        Mark\n"
            "     1  Midnig...  1-555-...  2400  1979-12-13  date dropped\n"
            "     2  Caf\\x82    555-0100   2400  -\n"
            "Qmodem directory: 2 entries shown, 0 empty records.\n");
  // Wide enough: nothing is cut. --fields: every chosen column in full.
  const std::string wide =
      listing(file, DirectoryFormat::kQmodem, {.codePage = utf8.get(), .width = 200});
  EXPECT_EQ(wide.substr(0, wide.find('\n')),
            "Record  Name                     Phone                Baud  Date        Mark");
  // A width of 5 has no effect here, because cutting applies to the default columns only. The
  // record number is also left out unless it is chosen.
  EXPECT_EQ(listing(file, DirectoryFormat::kQmodem,
                    {.codePage = utf8.get(), .fields = {Field::kName}, .width = 5}),
            "Name\nMidnight Express Node 2\nCaf\xC3\xA9\n"
            "Qmodem directory: 2 entries shown, 0 empty records.\n");
}

TEST(FieldsNamed, HeadersInAnyCaseOrAll) {
  using F = Field;
  // The result keeps the order in which the names were given, since that order becomes the order
  // of the columns.
  EXPECT_EQ(fieldsNamed("PHONE,name,Date"), (std::vector<Field>{F::kPhone, F::kName, F::kDate}));
  EXPECT_EQ(fieldsNamed("behind"), std::vector<Field>{F::kBehind});
  EXPECT_EQ(fieldsNamed("All")->size(), kFieldCount);
  // A list is refused as a whole for one bad item: an empty item at either end, a mere beginning
  // of a name, a blank in place of the comma or an unknown word.
  for (const char* bad : {"", "name,", ",name", "nam", "name phone", "columns"}) {
    EXPECT_EQ(fieldsNamed(bad), std::nullopt) << bad;
  }
  // A table leaves out the fields its format lacks; Behind is told by a line.
  EXPECT_EQ(tableFields(DirectoryFormat::kPmcomm).size(), 11U);
  EXPECT_EQ(tableFields(DirectoryFormat::kQmodem).size(), 14U);
}

TEST(DetectFormat, TheGivenFormatThenLengthAndContent) {
  using D = Detection;
  const std::string entry = encoded(QmodemRecord("Node"));
  // An entry whose bytes also fit as a Qmodem record: empty name, a short
  // phone number; with its closing record and 6 more bytes neither length
  // decides.
  const std::string both = encoded(QmodemRecord("").phone("12")) + closing() + "\0\0\0\0\0\0"s;
  // A Qmodem record has 118 bytes and a PMcomm record 122. A length that is a multiple of just one
  // of them selects that format, as 244 = 2 * 122 does. The 250-byte rows are a multiple of
  // neither, so content has to decide. 7198 = 2 * 59 * 61 is the smallest length above zero that
  // is a multiple of both.
  const struct {
    std::string bytes;
    std::optional<DirectoryFormat> given;
    Detection expected;
  } rows[] = {
      {QmodemRecord("Q").bytes(), std::nullopt, D::kQmodem},
      {entry + closing(), std::nullopt, D::kPmcomm},
      // The length picks a format whose content rule must hold too.
      {std::string(118, '\xFF'), std::nullopt, D::kNeither},
      {std::string(122, '\xFF'), std::nullopt, D::kNeither},
      {entry + entry, std::nullopt, D::kNeither},  // no closing record
      // --format wins over length and content.
      {std::string(118, '\xFF'), DirectoryFormat::kPmcomm, D::kPmcomm},
      {std::string(122, '\xFF'), DirectoryFormat::kQmodem, D::kQmodem},
      {QmodemRecord("Q").bytes() + "\0\0\0\0"s, DirectoryFormat::kQmodem, D::kQmodem},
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
    // A failure reports the length rather than the bytes, which are mostly unprintable; the length
    // is enough to find most rows.
    EXPECT_EQ(detectFormat(bytesOf(row.bytes), row.given), row.expected)
        << row.bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace dirvex
