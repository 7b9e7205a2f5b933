/*
 * Turns the bytes of a directory into a table, CSV rows or JSON lines. writeListing() wraps the
 * bytes in a ListedFile, which finds the closing record and takes the counts, and passes it to the
 * writer of the chosen kind. Each writer walks the record numbers from 1, skips those that shown()
 * refuses and has fill() put a record into an array of cells; kindOf() then decides how a cell is
 * aligned, decoded or quoted. ListedFile only views the bytes, so they must stay in place during
 * the call.
 */
#include "show/listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "directory/coding.h"
#include "directory/conversion_rules.h"
#include "directory/pmcomm_entry.h"
#include "directory/qmodem_entry.h"
#include "show/csv_field.h"
#include "show/json_string.h"

namespace dirvex {

namespace {

enum class Kind {
  kNumber,  // right-aligned; a JSON number
  kText,    // bytes from the file, in its code page
  kWord,    // the program's own text (a date, yes or no)
};

// A field can differ in kind between the formats: Baud, Data and Stop are formatted from numbers
// for Qmodem but are texts in PMcomm, and Protocol is the other way round. JSON writes a kNumber
// cell without quotes, so such a cell must hold a plain number.
Kind kindOf(DirectoryFormat format, Field field) {
  switch (field) {
    case Field::kName:
    case Field::kPhone:
    case Field::kScript:
    case Field::kParity:
      return Kind::kText;
    case Field::kBaud:
    case Field::kData:
    case Field::kStop:
      return format == DirectoryFormat::kQmodem ? Kind::kNumber : Kind::kText;
    case Field::kProtocol:
      return format == DirectoryFormat::kQmodem ? Kind::kText : Kind::kNumber;
    case Field::kRecord:
    case Field::kCarried:
    case Field::kCompanion:
      return Kind::kNumber;
    case Field::kDate:
    case Field::kMark:
    case Field::kPassword:
    case Field::kBehind:
      return Kind::kWord;
  }
  return Kind::kWord;
}

using Cells = std::array<std::string, kFieldCount>;

// One array serves row after row, so both fill functions must set or clear each of the fifteen
// cells; one left out would show the value of an earlier record.
std::string& cell(Cells& cells, Field field) { return cells[static_cast<std::size_t>(field)]; }

constexpr std::string_view kBehindLine =
    "Behind the closing record (these records count for nothing):\n";

// What the conversion makes of a Qmodem date, as its own rule tells it:
// "date dropped" when it stores no date for a day that is not 0, "date
// wraps" when the seconds it stores are not the day's (they do not fit 32
// bits), else nothing to tell.
std::string_view dateMark(std::int32_t dateDays) {
  // convertDate() reports its verdict through `how`; the converted date itself is not needed. The
  // starting value leads to an empty mark.
  DateConversion how = DateConversion::kNoDate;
  (void)convertDate(dateDays, &how);
  if (how == DateConversion::kDropped) return "date dropped";
  if (how == DateConversion::kWrapped) return "date wraps";
  return {};
}

void fillQmodem(const std::uint8_t* record, std::int64_t number, Cells& cells) {
  QmodemEntry q;
  // Copies a full record, so `record` must point to at least QmodemEntry::kSize bytes.
  std::memcpy(q.bytes.data(), record, QmodemEntry::kSize);
  cell(cells, Field::kRecord) = numberText(static_cast<std::int32_t>(number));
  cell(cells, Field::kName) = q.name();
  cell(cells, Field::kPhone) = q.phoneNumber();
  cell(cells, Field::kBaud) = numberText(q.baudRate());
  cell(cells, Field::kData) = numberText(q.dataBits());
  // A single byte in the file's code page. It becomes a text of one character even when it is
  // zero, which the table then shows as \x00.
  cell(cells, Field::kParity).assign(1, static_cast<char>(q.parityLetter()));
  cell(cells, Field::kStop) = numberText(q.stopBits());
  cell(cells, Field::kScript) = decodeLengthPrefixed(q.scriptField());
  cell(cells, Field::kProtocol).assign(1, static_cast<char>(q.protocolLetter()));
  // Day 0: no date stored.
  cell(cells, Field::kDate) =
      q.dateDays() == 0 ? std::string("-")
                        : calendarDate(static_cast<std::int64_t>(q.dateDays()) - kQmodemEpochDay);
  cell(cells, Field::kMark) = dateMark(q.dateDays());
  cell(cells, Field::kCarried) = numberText(q.carriedValue());
  cell(cells, Field::kCompanion) = numberText(q.companionNumber());
  cell(cells, Field::kPassword) = q.hasPassword() ? "yes" : "no";
  cell(cells, Field::kBehind).clear();
}

void fillPmcomm(const PmcommEntry& entry, std::int64_t number, bool behind, Cells& cells) {
  // The decoded fields belong to this function, so their texts can be moved into the cells.
  PmcommFields f = decodePmcommEntry(entry);
  cell(cells, Field::kRecord) = numberText(static_cast<std::int32_t>(number));
  cell(cells, Field::kName) = std::move(f.name);
  cell(cells, Field::kPhone) = std::move(f.phoneNumber);
  cell(cells, Field::kBaud) = std::move(f.baudRate);
  cell(cells, Field::kData) = std::move(f.dataBits);
  cell(cells, Field::kParity) = std::move(f.parityWord);
  cell(cells, Field::kStop) = std::move(f.stopBits);
  cell(cells, Field::kScript) = std::move(f.scriptName);
  cell(cells, Field::kProtocol) = numberText(f.protocolCode);
  // Zero seconds mean no date, so midnight of 1970-01-01 shows as a dash too.
  if (f.dateSeconds == 0) {
    cell(cells, Field::kDate) = "-";
  } else {
    cell(cells, Field::kDate) = calendarDate(dayOfSeconds(f.dateSeconds));
  }
  cell(cells, Field::kMark).clear();
  cell(cells, Field::kCarried) = numberText(f.carriedValue);
  cell(cells, Field::kCompanion).clear();
  cell(cells, Field::kPassword).clear();
  cell(cells, Field::kBehind) = behind ? "yes" : "no";
}

std::string plural(std::int64_t count, std::string_view one, std::string_view many) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
  return text;
}

// The records of one file, the shown ones in order, and the counts of the
// summary.
class ListedFile {
 public:
  // The initializers of records_ and trailing_ divide by recordSize_, so that member must stay
  // declared in front of them. 250 bytes of Qmodem give 2 records and 14 trailing bytes.
  ListedFile(std::span<const std::uint8_t> bytes, DirectoryFormat format)
      : bytes_(bytes),
        format_(format),
        recordSize_(format == DirectoryFormat::kQmodem ? QmodemEntry::kSize : PmcommEntry::kSize),
        records_(static_cast<std::int64_t>(bytes.size() / recordSize_)),
        trailing_(static_cast<std::int64_t>(bytes.size() % recordSize_)) {
    if (format == DirectoryFormat::kPmcomm) {
      // The first closing record is the one that counts. This search must end before the counting
      // below, because shown() and behind() read closing_.
      for (std::int64_t n = 1; n <= records_; ++n) {
        if (isClosingRecord(record(n))) {
          closing_ = n;
          break;
        }
      }
    }
    // A shown record behind the closing one goes into neither count. With five PMcomm records, of
    // which 3 and 5 are closing records, entries_ is 2 and empty_ is 1.
    for (std::int64_t n = 1; n <= records_; ++n) {
      if (n == closing_) continue;
      if (!shown(n)) {
        ++empty_;
      } else if (!behind(n)) {
        ++entries_;
      }
    }
  }

  DirectoryFormat format() const { return format_; }
  std::int64_t records() const { return records_; }
  std::int64_t closing() const { return closing_; }

  // Whether record n gets a row: every record in front of the closing
  // record, and the records of any other kind that are not empty.
  bool shown(std::int64_t n) const {
    if (format_ == DirectoryFormat::kQmodem) return !isEmptyQmodemRecord(record(n));
    if (n == closing_) return false;
    // With closing_ at 0 the search met no closing record, so there is nothing left to test.
    // Behind the closing record, further records of that same form count as empty and get no row.
    return closing_ == 0 || n < closing_ || !isClosingRecord(record(n));
  }
  bool behind(std::int64_t n) const { return closing_ != 0 && n > closing_; }

  void fill(std::int64_t n, Cells& cells) const {
    if (format_ == DirectoryFormat::kQmodem) {
      fillQmodem(record(n), n, cells);
    } else {
      fillPmcomm(pmcomm(n), n, behind(n), cells);
    }
  }

  std::string summary(bool againstContent) const {
    std::string line =
        format_ == DirectoryFormat::kQmodem ? "Qmodem directory: " : "PMcomm directory: ";
    line += plural(entries_, "entry shown", "entries shown");
    if (format_ == DirectoryFormat::kQmodem) {
      line += ", " + plural(empty_, "empty record", "empty records");
    } else if (closing_ == 0) {
      line += ", no closing record";
    } else {
      // The difference takes in empty records too: 5 records with the closing one at 3 give "2
      // records behind the closing record", and the empty ones among them follow in brackets.
      line +=
          ", " + plural(records_ - closing_, "record", "records") + " behind the closing record";
      if (empty_ != 0) line += " (" + std::to_string(empty_) + " of them empty)";
    }
    if (trailing_ != 0) {
      line += ", " + plural(trailing_, "byte", "bytes") + " behind the last whole record";
    }
    if (againstContent) {
      line += format_ == DirectoryFormat::kQmodem
                  ? "; listed as --format asks, though its content is not a Qmodem directory's"
                  : "; listed as --format asks, though its content is not a PMcomm directory's";
    }
    line += ".\n";
    return line;
  }

 private:
  // Numbers start at 1, so record 3 of a Qmodem file begins at byte 236. `n` must lie between 1
  // and records_.
  const std::uint8_t* record(std::int64_t n) const {
    return bytes_.data() + static_cast<std::size_t>(n - 1) * recordSize_;
  }
  PmcommEntry pmcomm(std::int64_t n) const {
    PmcommEntry entry;
    std::memcpy(entry.bytes.data(), record(n), PmcommEntry::kSize);
    return entry;
  }

  std::span<const std::uint8_t> bytes_;
  DirectoryFormat format_;
  std::size_t recordSize_;
  std::int64_t records_;
  std::int64_t trailing_;
  std::int64_t closing_ = 0;  // the closing record's number, 0 for none
  // Shown records, without those behind the closing record.
  std::int64_t entries_ = 0;
  // Records that get no row; the closing record itself is not among them.
  std::int64_t empty_ = 0;
};

// The columns of a table: the chosen fields the format has.
std::vector<Field> tableColumns(DirectoryFormat format, const ListingStyle& style) {
  if (style.fields.empty()) {
    return style.width != 0 ? narrowFields(format) : tableFields(format);
  }
  std::vector<Field> fields;
  for (Field field : style.fields) {
    if (hasField(format, field)) fields.push_back(field);
  }
  return fields;
}

// Works in three steps: formats and measures the cells, narrows the columns if there is a width to
// meet, then writes the rows. The width of a column depends on its longest cell, so no row can go
// out before the last one is measured.
void writeTable(const ListedFile& listed, const ListingStyle& style, LineSink& out) {
  const CodePage& page = *style.codePage;
  std::vector<Field> columns = tableColumns(listed.format(), style);
  Cells row;
  if (style.width != 0 && style.fields.empty() && !columns.empty() &&
      columns.back() == Field::kMark) {
    // A table that must fit a width shows marks only where there are any.
    bool marked = false;
    for (std::int64_t n = 1; n <= listed.records() && !marked; ++n) {
      if (!listed.shown(n)) continue;
      listed.fill(n, row);
      marked = !cell(row, Field::kMark).empty();
    }
    if (!marked) columns.pop_back();
  }
  const std::size_t count = columns.size();
  std::vector<Kind> kinds(count);
  std::vector<std::size_t> widths(count);
  for (std::size_t i = 0; i < count; ++i) {
    kinds[i] = kindOf(listed.format(), columns[i]);
    widths[i] = headerOf(columns[i]).size();
  }
  // Every cell is formatted once: the texts back to back, where each one
  // ends and how many cells it takes.
  std::string texts;
  // Entry r * count + i of `ends` and `cellsOf` belongs to column i of row r: with 5 columns, row
  // 2 and column 3 are entry 13.
  std::vector<std::uint32_t> ends;
  std::vector<std::uint32_t> cellsOf;
  std::vector<std::int64_t> records;
  texts.reserve(static_cast<std::size_t>(listed.records()) * 96);
  ends.reserve(static_cast<std::size_t>(listed.records()) * count);
  cellsOf.reserve(static_cast<std::size_t>(listed.records()) * count);
  std::size_t firstBehind = SIZE_MAX;  // the first row behind the closing record
  for (std::int64_t n = 1; n <= listed.records(); ++n) {
    if (!listed.shown(n)) continue;
    // Taken before the push_back() below, the size is the index of the row about to be added.
    if (listed.behind(n) && firstBehind == SIZE_MAX) firstBehind = records.size();
    records.push_back(n);
    listed.fill(n, row);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& text = cell(row, columns[i]);
      // Numbers and the program's own words take one cell a byte. A text from the file may not: an
      // é takes two bytes but one cell in a UTF-8 locale, so appendShown() counts those.
      std::size_t cells = text.size();
      if (kinds[i] == Kind::kText) {
        cells = page.appendShown(texts, text);
      } else {
        texts += text;
      }
      ends.push_back(static_cast<std::uint32_t>(texts.size()));
      cellsOf.push_back(static_cast<std::uint32_t>(cells));
      widths[i] = std::max(widths[i], cells);
    }
  }

  // A table that must fit a width gives up cells of its widest text
  // column, one at a time, down to the width of its header.
  const std::string& ellipsis = page.ellipsis();
  // The UTF-8 "…" and the plain "..." are both three bytes long, but the first takes one cell and
  // the second three. For other lengths a byte counts as a cell.
  const std::size_t ellipsisCells = ellipsis.size() == 3 && ellipsis != "..." ? 1 : ellipsis.size();
  if (style.width != 0 && style.fields.empty()) {
    // A width without chosen fields means the columns of narrowFields(), at least five of them, so
    // count - 1 cannot wrap. The 2 is the gap that putRow() puts between columns.
    std::size_t total = 2 * (count - 1);
    for (std::size_t w : widths) total += w;
    // Taking from the widest column each time levels the columns out: widths of 30 and 20 with 12
    // cells to save end at 19 and 19. The leftmost wins a tie.
    while (total > style.width) {
      std::size_t widest = count;
      for (std::size_t i = 0; i < count; ++i) {
        // Besides the header, the ellipsis and one more cell must fit.
        const std::size_t least = std::max(headerOf(columns[i]).size(), ellipsisCells + 1);
        if (kinds[i] == Kind::kText && widths[i] > least &&
            (widest == count || widths[i] > widths[widest])) {
          widest = i;
        }
      }
      // No text column can give up more, so the table stays wider than asked; numbers and dates
      // are not cut.
      if (widest == count) break;
      --widths[widest];
      --total;
    }
  }

  std::string line;
  // `textOf` appends the text of column i to the line and returns its cells. The padding is
  // reckoned in cells, not bytes, or columns with multibyte characters would shift.
  auto putRow = [&](auto textOf) {
    line.clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) line += "  ";
      const std::size_t start = line.size();
      const std::size_t cells = textOf(i, line);
      const std::size_t pad = widths[i] > cells ? widths[i] - cells : 0;
      // The number is already in the line, so its padding goes in at the remembered start: "300"
      // in a column of 5 gets two spaces in front.
      if (kinds[i] == Kind::kNumber) line.insert(start, pad, ' ');
      if (kinds[i] != Kind::kNumber && i + 1 < count) line.append(pad, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    out.put(line);
  };
  putRow([&](std::size_t i, std::string& to) {
    to += headerOf(columns[i]);
    return headerOf(columns[i]).size();
  });
  // `texts` must not change from here on, or the view could dangle.
  const std::string_view all(texts);
  std::size_t at = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (r == firstBehind) out.put(kBehindLine);
    // However many cells of a row are cut, its record is filled only once.
    bool filled = false;
    putRow([&](std::size_t i, std::string& to) {
      const std::size_t end = ends[r * count + i];
      const std::size_t cells = cellsOf[r * count + i];
      const std::string_view text = all.substr(at, end - at);
      // `at` runs through the texts in the order they were stored, so the cells must be asked for
      // once each, row by row and from left to right. It moves on for a cut cell too, or the next
      // cell would start with its text.
      at = end;
      if (cells <= widths[i]) {
        to += text;
        return cells;
      }
      // Cut to its column: shown again from the record's bytes.
      if (!filled) listed.fill(records[r], row);
      filled = true;
      return page.appendShown(to, cell(row, columns[i]), widths[i], ellipsis, ellipsisCells);
    });
  }
  out.put(listed.summary(style.againstContent));
}

// The fields of a CSV row, behind File and Format.
std::vector<Field> csvFields(const ListingStyle& style) {
  // Without a chosen list the rows have each field, even those the format lacks, so that files of
  // both formats can share one header.
  if (!style.fields.empty()) return style.fields;
  std::vector<Field> fields;
  for (std::size_t i = 0; i < kFieldCount; ++i) fields.push_back(static_cast<Field>(i));
  return fields;
}

void writeCsv(const ListedFile& listed, const ListingStyle& style, LineSink& out) {
  const CodePage& page = *style.codePage;
  const std::vector<Field> fields = csvFields(style);
  Cells cells;
  std::string line;
  std::string text;
  for (std::int64_t n = 1; n <= listed.records(); ++n) {
    if (!listed.shown(n)) continue;
    listed.fill(n, cells);
    line.clear();
    // The file name is escaped along with the texts, but bytewise by appendEscaped(): it is not in
    // the directory's code page.
    if (style.escapeCsvTexts) {
      text.clear();
      appendEscaped(text, style.file);
      appendCsvField(line, text);
    } else {
      appendCsvField(line, style.file);
    }
    line += ',';
    line += formatName(listed.format());
    for (Field field : fields) {
      // The comma comes even for a field the format lacks. Its cell is empty, as Behind is for
      // Qmodem, and the columns stay in line with the header.
      line += ',';
      const std::string& value = cell(cells, field);
      if (kindOf(listed.format(), field) != Kind::kText || !hasField(listed.format(), field)) {
        appendCsvField(line, value);
        continue;
      }
      text.clear();
      // Raw has a branch of its own because appendUtf8() would turn the single byte 0x82 into the
      // two bytes C2 82.
      if (style.escapeCsvTexts) {
        page.appendShown(text, value);
      } else if (page.raw()) {
        text = value;
      } else {
        page.appendUtf8(text, value);
      }
      // Quoting comes last, so that it judges the text as it will stand in the file.
      appendCsvField(line, text);
    }
    line += "\r\n";
    out.put(line);
  }
}

// Writes one object a line, with no array around them, so each line can be parsed alone.
void writeJson(const ListedFile& listed, const ListingStyle& style, LineSink& out) {
  const CodePage& page = *style.codePage;
  const std::vector<Field> fields = csvFields(style);
  Cells cells;
  std::string line;
  std::string text;
  for (std::int64_t n = 1; n <= listed.records(); ++n) {
    if (!listed.shown(n)) continue;
    listed.fill(n, cells);
    line = "{\"file\":";
    appendJsonString(line, style.file);  // a Linux name: UTF-8 as a rule
    line += ",\"format\":\"";
    line += formatName(listed.format());
    line += '"';
    if (page.raw()) line += ",\"encoding\":\"raw\"";
    line += ",\"record\":";
    line += cell(cells, Field::kRecord);
    for (Field field : fields) {
      // The record number is already written above, whether or not it was asked for; a second one
      // would repeat the key. Fields the format lacks get no key.
      if (field == Field::kRecord || !hasField(listed.format(), field)) continue;
      line += ",\"";
      for (char c : headerOf(field)) line += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      line += "\":";
      const std::string& value = cell(cells, field);
      switch (kindOf(listed.format(), field)) {
        case Kind::kNumber:
          line += value;
          break;
        case Kind::kText:
          text.clear();
          page.appendUtf8(text, value);
          appendJsonString(line, text);
          break;
        case Kind::kWord:
          // These two cells hold only "yes" or "no", which become booleans. For the date and the
          // mark, a dash or an empty cell becomes null.
          if (field == Field::kPassword || field == Field::kBehind) {
            line += value == "yes" ? "true" : "false";
          } else if (value.empty() || value == "-") {
            line += "null";
          } else {
            appendJsonString(line, value);
          }
          break;
      }
    }
    line += "}\n";
    out.put(line);
  }
}

}  // namespace

namespace {

// The backslash is left out because it begins an escape; left as it is, a literal \x41 in the text
// could not be told from an escaped byte.
bool standsAsItIs(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7E && byte != '\\';
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of bytes that stand as they are goes in at once.
    std::size_t end = i;
    while (end < text.size() && standsAsItIs(text[end])) ++end;
    out.append(text, i, end - i);
    // The run reached the end of the text, so there is no byte at `end` to read.
    if (end == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[end]);
    if (byte == '\\') {
      out += "\\\\";
    } else {
      // Two digits even for a small value, so an escape has a fixed length: a tab becomes \x09.
      const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(escape, sizeof escape);
    }
    i = end + 1;
  }
}

// Division truncates toward zero, which would put second -1 on day 0. Adding a day less one second
// first gives -1 for both -1 and -86400, and -2 for -86401.
std::int64_t dayOfSeconds(std::int64_t seconds) {
  // Whole days, rounded down, so that a time before 1970 has its own day.
  return seconds >= 0 ? seconds / kSecondsPerDay
                      : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
}

// Day 0 is 1970-01-01: z is 719468, in era 4 at day 135080, which is year 369 of the era and day
// 306 from March 1. That gives month 10 from March, so January 1, and the year 369 + 1600 + 1 =
// 1970.
std::string calendarDate(std::int64_t day) {
  // From days to the civil calendar in eras of 400 years (146097 days),
  // counted from 0000-03-01 so that a leap day ends its year.
  const std::int64_t z = day + 719468;
  // The shift makes the division round down for a negative z, which keeps dayOfEra between 0 and
  // 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives whole years.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // From March on, the month lengths repeat as 31, 30, 31, 30, 31, which is 153 days for five
  // months.
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t dayOfMonth = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  // January and February end a year that began in March, so they belong to the next calendar year.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  // At most a sign, 19 digits of the year, and "-MM-DD".
  char text[32];
  char* p = text;
  if (year < 0) *p++ = '-';
  // Negated as an unsigned value, which is defined for the smallest 64-bit number too.
  const std::uint64_t magnitude =
      year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
  char digits[20];
  char* d = std::end(digits);
  std::uint64_t rest = magnitude;
  // The lowest digit comes first, so the buffer fills from its end. The do loop gives year 0 one
  // digit, which the padding below makes 0000.
  do {
    *--d = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  for (std::ptrdiff_t missing = 4 - (std::end(digits) - d); missing > 0; --missing) *p++ = '0';
  p = std::copy(d, std::end(digits), p);
  // Writes exactly two digits, enough for a month or a day.
  const auto two = [&p](std::int64_t value) {
    *p++ = '-';
    *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
  };
  two(month);
  two(dayOfMonth);
  return std::string(text, p);
}

void writeListing(std::span<const std::uint8_t> bytes, DirectoryFormat format,
                  const ListingStyle& style, LineSink& out) {
  const ListedFile listed(bytes, format);
  switch (style.kind) {
    case ListingKind::kTable:
      writeTable(listed, style, out);
      break;
    // The header is not written here, so a caller can put the rows of several files under one.
    case ListingKind::kCsv:
      writeCsv(listed, style, out);
      break;
    case ListingKind::kJson:
      writeJson(listed, style, out);
      break;
  }
}

// Takes its columns from csvFields() as the rows do, so both need the same chosen fields to line
// up.
void writeCsvHeader(const ListingStyle& style, LineSink& out) {
  std::string line = "File,Format";
  for (Field field : csvFields(style)) {
    line += ',';
    line += headerOf(field);
  }
  line += "\r\n";
  out.put(line);
}

// These words go into CSV and JSON without quoting or escaping, so they must hold no character
// that needs either.
std::string_view formatName(DirectoryFormat format) {
  return format == DirectoryFormat::kQmodem ? "qmodem" : "pmcomm";
}

}  // namespace dirvex
