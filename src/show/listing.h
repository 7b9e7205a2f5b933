// The listing of one directory file: its entries as an aligned table or as
// CSV, each field decoded by the program's own decoders.
#ifndef DIRVEX_SHOW_LISTING_H_
#define DIRVEX_SHOW_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "show/directory_format.h"

namespace dirvex {

// Where the lines of a listing go.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Takes the next part of the listing: whole lines, line ends included.
  virtual void put(std::string_view text) = 0;
};

struct ListingStyle {
  bool csv = false;  // RFC 4180 rows, CR LF ended, in place of the table
  // CSV only: texts escaped as in the table (the table always escapes).
  bool escapeCsvTexts = false;
};

// Writes the listing of a directory file that holds `bytes` in `format`.
//
// The table: a header row, then one row a shown record, columns two blanks
// apart, numbers right-aligned, lines ended by LF, no blank at a line's
// end; texts from the file with every byte outside printable ASCII as \xNN
// and a backslash as \\. Then one summary line.
//   Qmodem: Record Name Phone Baud Data Parity Stop Script Protocol Date
//   Companion Password; empty entries (name length 0) are left out; Date
//   is the calendar date of the day number (day 25566 is 1970-01-01);
//   Password says yes or no, never the password.
//   PMcomm: Record Name Phone Baud Parity Data Stop Script Protocol Date
//   Carried; texts up to their first NUL, Date the UTC date of the seconds
//   ("-" for 0). The rows end at the first all-zero record; the records
//   behind it follow a line that says they count for nothing, all-zero
//   ones left out.
// CSV: the same header and rows with every text byte as it stands (or
// escaped, by `style`), fields quoted where they hold a comma, a double
// quote, CR or LF; a PMcomm listing has one more column, Behind, yes for
// the records behind the closing record. No summary.
// Bytes behind the last whole record are not a record.
void writeListing(std::span<const std::uint8_t> bytes, DirectoryFormat format,
                  const ListingStyle& style, LineSink& out);

// Appends `text` with every byte outside printable ASCII (0x20 to 0x7E) as
// \xNN (two upper-case hexadecimal digits) and a backslash as \\.
void appendEscaped(std::string& out, std::string_view text);

// The calendar date YYYY-MM-DD of a day counted from 1970-01-01 (day 0),
// proleptic Gregorian; years outside 0 to 9999 with their sign or all
// their digits.
std::string calendarDate(std::int64_t day);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_LISTING_H_
