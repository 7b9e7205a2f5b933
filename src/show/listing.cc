#include "show/listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "directory/coding.h"
#include "directory/pmcomm_entry.h"
#include "directory/qmodem_entry.h"
#include "show/csv_field.h"

namespace dirvex {

namespace {

// Day 0 of the Qmodem day numbering is this many days before 1970-01-01.
constexpr std::int64_t kQmodemEpochDay = 25566;
constexpr std::int64_t kSecondsPerDay = 86400;

enum class Kind {
  kNumber,  // right-aligned
  kText,    // bytes from the file: escaped in the table
  kWord,    // the program's own text (a date, yes or no)
};

struct Column {
  std::string_view header;
  Kind kind;
};

constexpr std::size_t kMaxColumns = 12;
using Cells = std::array<std::string, kMaxColumns>;

constexpr std::array<Column, 12> kQmodemColumns = {{
    {"Record", Kind::kNumber},
    {"Name", Kind::kText},
    {"Phone", Kind::kText},
    {"Baud", Kind::kNumber},
    {"Data", Kind::kNumber},
    {"Parity", Kind::kText},
    {"Stop", Kind::kNumber},
    {"Script", Kind::kText},
    {"Protocol", Kind::kText},
    {"Date", Kind::kWord},
    {"Companion", Kind::kNumber},
    {"Password", Kind::kWord},
}};

// The last column, Behind, is the CSV's only: the table tells it by a line.
constexpr std::array<Column, 12> kPmcommColumns = {{
    {"Record", Kind::kNumber},
    {"Name", Kind::kText},
    {"Phone", Kind::kText},
    {"Baud", Kind::kText},
    {"Parity", Kind::kText},
    {"Data", Kind::kText},
    {"Stop", Kind::kText},
    {"Script", Kind::kText},
    {"Protocol", Kind::kNumber},
    {"Date", Kind::kWord},
    {"Carried", Kind::kNumber},
    {"Behind", Kind::kWord},
}};
constexpr std::size_t kPmcommTableColumns = 11;

constexpr std::string_view kBehindLine =
    "Behind the closing record (these records count for nothing):\n";

void fillQmodem(const std::uint8_t* record, std::int64_t number, Cells& cells) {
  QmodemEntry q;
  std::memcpy(q.bytes.data(), record, QmodemEntry::kSize);
  cells[0] = numberText(static_cast<std::int32_t>(number));
  cells[1] = q.name();
  cells[2] = q.phoneNumber();
  cells[3] = numberText(q.baudRate());
  cells[4] = numberText(q.dataBits());
  cells[5].assign(1, static_cast<char>(q.parityLetter()));
  cells[6] = numberText(q.stopBits());
  cells[7] = decodeLengthPrefixed(q.scriptField());
  cells[8].assign(1, static_cast<char>(q.protocolLetter()));
  cells[9] = calendarDate(q.dateDays() - kQmodemEpochDay);
  cells[10] = numberText(q.companionNumber());
  cells[11] = q.passwordField()[0] != 0 ? "yes" : "no";
}

void fillPmcomm(const PmcommEntry& entry, std::int64_t number, bool behind, Cells& cells) {
  PmcommFields f = decodePmcommEntry(entry);
  cells[0] = numberText(static_cast<std::int32_t>(number));
  cells[1] = std::move(f.name);
  cells[2] = std::move(f.phoneNumber);
  cells[3] = std::move(f.baudRate);
  cells[4] = std::move(f.parityWord);
  cells[5] = std::move(f.dataBits);
  cells[6] = std::move(f.stopBits);
  cells[7] = std::move(f.scriptName);
  cells[8] = numberText(f.protocolCode);
  if (f.dateSeconds == 0) {
    cells[9] = "-";
  } else {
    // Whole days, rounded down, so that a time before 1970 has its own day.
    const std::int64_t seconds = f.dateSeconds;
    const std::int64_t day = seconds >= 0 ? seconds / kSecondsPerDay
                                          : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
    cells[9] = calendarDate(day);
  }
  cells[10] = numberText(f.carriedValue);
  cells[11] = behind ? "yes" : "no";
}

std::string plural(std::int64_t count, std::string_view one, std::string_view many) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
  return text;
}

// The records of one file, the shown ones in order, and the counts of the
// summary.
class Walk {
 public:
  Walk(std::span<const std::uint8_t> bytes, DirectoryFormat format)
      : bytes_(bytes),
        format_(format),
        recordSize_(format == DirectoryFormat::kQmodem ? QmodemEntry::kSize : PmcommEntry::kSize),
        records_(static_cast<std::int64_t>(bytes.size() / recordSize_)),
        trailing_(static_cast<std::int64_t>(bytes.size() % recordSize_)) {
    if (format == DirectoryFormat::kPmcomm) {
      for (std::int64_t n = 1; n <= records_; ++n) {
        if (isClosingRecord(pmcomm(n))) {
          closing_ = n;
          break;
        }
      }
    }
    for (std::int64_t n = 1; n <= records_; ++n) {
      if (n == closing_) continue;
      if (!shown(n)) {
        ++empty_;
      } else if (!behind(n)) {
        ++entries_;
      }
    }
  }

  std::size_t tableColumns() const {
    return format_ == DirectoryFormat::kQmodem ? kQmodemColumns.size() : kPmcommTableColumns;
  }
  std::size_t csvColumns() const {
    return format_ == DirectoryFormat::kQmodem ? kQmodemColumns.size() : kPmcommColumns.size();
  }
  const std::array<Column, 12>& columns() const {
    return format_ == DirectoryFormat::kQmodem ? kQmodemColumns : kPmcommColumns;
  }
  std::int64_t records() const { return records_; }
  std::int64_t closing() const { return closing_; }

  // Whether record n gets a row: every record in front of the closing
  // record, and the records of any other kind that are not empty.
  bool shown(std::int64_t n) const {
    if (format_ == DirectoryFormat::kQmodem) return record(n)[0] != 0;
    if (n == closing_) return false;
    return closing_ == 0 || n < closing_ || !isClosingRecord(pmcomm(n));
  }
  bool behind(std::int64_t n) const { return closing_ != 0 && n > closing_; }

  void fill(std::int64_t n, Cells& cells) const {
    if (format_ == DirectoryFormat::kQmodem) {
      fillQmodem(record(n), n, cells);
    } else {
      fillPmcomm(pmcomm(n), n, behind(n), cells);
    }
  }

  std::string summary() const {
    std::string line =
        format_ == DirectoryFormat::kQmodem ? "Qmodem directory: " : "PMcomm directory: ";
    line += plural(entries_, "entry shown", "entries shown");
    if (format_ == DirectoryFormat::kQmodem) {
      line += ", " + plural(empty_, "empty record", "empty records");
    } else if (closing_ == 0) {
      line += ", no closing record";
    } else {
      line +=
          ", " + plural(records_ - closing_, "record", "records") + " behind the closing record";
      if (empty_ != 0) line += " (" + std::to_string(empty_) + " of them empty)";
    }
    if (trailing_ != 0) {
      line += ", " + plural(trailing_, "byte", "bytes") + " behind the last whole record";
    }
    line += ".\n";
    return line;
  }

 private:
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
  std::int64_t entries_ = 0;
  std::int64_t empty_ = 0;
};

// The table's text of a cell.
const std::string& displayed(const Column& column, const std::string& cell, std::string& scratch) {
  if (column.kind != Kind::kText) return cell;
  scratch.clear();
  appendEscaped(scratch, cell);
  return scratch;
}

void writeTable(const Walk& walk, LineSink& out) {
  const std::size_t count = walk.tableColumns();
  const auto& columns = walk.columns();
  std::array<std::size_t, kMaxColumns> widths{};
  for (std::size_t i = 0; i < count; ++i) widths[i] = columns[i].header.size();
  // Every cell is formatted once: the texts back to back, and where each
  // one ends.
  std::string texts;
  std::vector<std::uint32_t> ends;
  texts.reserve(static_cast<std::size_t>(walk.records()) * 96);
  ends.reserve(static_cast<std::size_t>(walk.records()) * count);
  std::size_t rows = 0;
  std::size_t firstBehind = SIZE_MAX;  // the first row behind the closing record
  Cells row;
  for (std::int64_t n = 1; n <= walk.records(); ++n) {
    if (!walk.shown(n)) continue;
    if (walk.behind(n) && firstBehind == SIZE_MAX) firstBehind = rows;
    ++rows;
    walk.fill(n, row);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t start = texts.size();
      if (columns[i].kind == Kind::kText) {
        appendEscaped(texts, row[i]);
      } else {
        texts += row[i];
      }
      ends.push_back(static_cast<std::uint32_t>(texts.size()));
      widths[i] = std::max(widths[i], texts.size() - start);
    }
  }

  std::string line;
  auto putRow = [&](auto textOf) {
    line.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view text = textOf(i);
      if (i > 0) line += "  ";
      const std::size_t pad = widths[i] - text.size();
      if (columns[i].kind == Kind::kNumber) line.append(pad, ' ');
      line += text;
      if (columns[i].kind != Kind::kNumber && i + 1 < count) line.append(pad, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    out.put(line);
  };
  putRow([&](std::size_t i) { return columns[i].header; });
  const std::string_view all(texts);
  std::size_t at = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    if (r == firstBehind) out.put(kBehindLine);
    putRow([&](std::size_t i) {
      const std::size_t end = ends[r * count + i];
      const std::string_view text = all.substr(at, end - at);
      at = end;
      return text;
    });
  }
  out.put(walk.summary());
}

void writeCsv(const Walk& walk, bool escapeTexts, LineSink& out) {
  const auto& columns = walk.columns();
  const std::size_t count = walk.csvColumns();
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) line += ',';
    appendCsvField(line, columns[i].header);
  }
  line += "\r\n";
  out.put(line);
  Cells cells;
  std::string scratch;
  for (std::int64_t n = 1; n <= walk.records(); ++n) {
    if (!walk.shown(n)) continue;
    walk.fill(n, cells);
    line.clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) line += ',';
      appendCsvField(line, escapeTexts ? displayed(columns[i], cells[i], scratch) : cells[i]);
    }
    line += "\r\n";
    out.put(line);
  }
}

}  // namespace

namespace {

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
    if (end == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[end]);
    if (byte == '\\') {
      out += "\\\\";
    } else {
      const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(escape, sizeof escape);
    }
    i = end + 1;
  }
}

std::string calendarDate(std::int64_t day) {
  // From days to the civil calendar in eras of 400 years (146097 days),
  // counted from 0000-03-01 so that a leap day ends its year.
  const std::int64_t z = day + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t dayOfMonth = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  // At most a sign, 19 digits of the year, and "-MM-DD".
  char text[32];
  char* p = text;
  if (year < 0) *p++ = '-';
  const std::uint64_t magnitude =
      year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
  char digits[20];
  char* d = std::end(digits);
  std::uint64_t rest = magnitude;
  do {
    *--d = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  for (std::ptrdiff_t missing = 4 - (std::end(digits) - d); missing > 0; --missing) *p++ = '0';
  p = std::copy(d, std::end(digits), p);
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
  const Walk walk(bytes, format);
  if (style.csv) {
    writeCsv(walk, style.escapeCsvTexts, out);
  } else {
    writeTable(walk, out);
  }
}

}  // namespace dirvex
