// The listing of one directory file: its entries as an aligned table, as
// CSV rows or as JSON Lines, each field decoded by the program's own
// decoders and its texts by the directory's code page.
#ifndef DIRVEX_SHOW_LISTING_H_
#define DIRVEX_SHOW_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "show/code_page.h"
#include "show/directory_format.h"
#include "show/fields.h"

namespace dirvex {

// Where the lines of a listing go.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Takes the next part of the listing: whole lines, line ends included.
  virtual void put(std::string_view text) = 0;
};

enum class ListingKind { kTable, kCsv, kJson };

struct ListingStyle {
  ListingKind kind = ListingKind::kTable;
  // The code page of the texts; never null.
  const CodePage* codePage = nullptr;
  // The columns, in order (--fields); empty for the default. A field the
  // format does not have is left out of a table and the JSON, and empty in
  // the CSV.
  std::vector<Field> fields;
  // Table, default columns only: 0 for every column in full; else the
  // narrow set (narrowFields()), its texts cut to fit lines of this many
  // cells, a cut text ending in the code page's ellipsis.
  std::size_t width = 0;
  // CSV and JSON: the File of every row.
  std::string_view file;
  // CSV: texts as the table shows them (for a terminal).
  bool escapeCsvTexts = false;
  // Table: the format was the user's choice and the file fails its
  // content rule; the summary line says so.
  bool againstContent = false;
};

// Writes the listing of a directory file that holds `bytes` in `format`.
//
// The table: a header row, then one row a shown record, columns two blanks
// apart, numbers right-aligned, lines ended by LF, no blank at a line's
// end; texts from the file as CodePage::appendShown() shows them. Then one
// summary line that names the format.
//   Columns by default: every field of the format (fields.h) but Behind.
//   Qmodem: empty entries (name length 0) are left out; Date is the
//   calendar date of the day number (day 25566 is 1970-01-01), "-" for day
//   0; Mark tells a date the conversion drops or wraps; Password says yes
//   or no, never the password.
//   PMcomm: texts up to their first NUL, Date the UTC date of the seconds
//   ("-" for 0). The rows end at the first all-zero record; the records
//   behind it follow a line that says they count for nothing, all-zero
//   ones left out.
// CSV: rows only (see writeCsvHeader()), CR LF ended: File, Format, then
// the fields, texts in UTF-8 (raw: the bytes as they stand; escaped as in
// the table by `style`), quoted where they hold a comma, a double quote,
// CR or LF; Behind says yes for a record behind the closing record.
// JSON: one object a row, on a line of its own: "file", "format",
// "encoding":"raw" when the texts are raw, "record", then each field the
// format has under its header in lower case: numbers as JSON numbers,
// texts as strings (PMcomm stores Baud, Data and Stop as texts), dates as
// "YYYY-MM-DD" or null, Mark a string or null, Password and Behind true or
// false.
// Bytes behind the last whole record are not a record.
void writeListing(std::span<const std::uint8_t> bytes, DirectoryFormat format,
                  const ListingStyle& style, LineSink& out);

// Writes the one header row of a CSV of any number of files.
void writeCsvHeader(const ListingStyle& style, LineSink& out);

// The name of a format in the CSV, the JSON and --format: qmodem, pmcomm.
std::string_view formatName(DirectoryFormat format);

// Appends `text` with every byte outside printable ASCII (0x20 to 0x7E) as
// \xNN (two upper-case hexadecimal digits) and a backslash as \\.
void appendEscaped(std::string& out, std::string_view text);

// The day a PMcomm date in seconds reads as: whole days since 1970-01-01,
// rounded down (second -1 is in day -1).
std::int64_t dayOfSeconds(std::int64_t seconds);

// The calendar date YYYY-MM-DD of a day counted from 1970-01-01 (day 0),
// proleptic Gregorian; years outside 0 to 9999 with their sign or all
// their digits.
std::string calendarDate(std::int64_t day);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_LISTING_H_
