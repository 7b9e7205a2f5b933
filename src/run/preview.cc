#include "run/preview.h"

#include <clocale>

#include <langinfo.h>
#include <unistd.h>

#include "directory/coding.h"
#include "directory/conversion_rules.h"
#include "errors/diagnostics.h"
#include "show/csv_field.h"
#include "show/json_string.h"
#include "show/listing.h"

namespace dirvex {

namespace {

constexpr std::size_t kNameColumn = 27;  // the longest Qmodem name

// The words of each kind in the summary, and its key for scripts, in the
// order of EntryChange and then the list's four.
struct KindWords {
  const char* key;
  const char* summary;
};
constexpr KindWords kKindWords[] = {
    {"name-cut", "name cut"},
    {"phone-cut", "phone number cut"},
    {"baud-cut", "baud rate does not fit"},
    {"parity-default", "parity letter taken as NONE"},
    {"data-bits-cut", "data bits do not fit"},
    {"stop-bits-cut", "stop bits do not fit"},
    {"script-translated", "script name translated"},
    {"script-cut", "script name cut"},
    {"script-left-blank", "script name left blank"},
    {"protocol-default", "protocol letter taken as code 1"},
    {"date-dropped", "date dropped"},
    {"date-wrapped", "date wrapped"},
    {"password-listed", "password to the list"},
    {"password-lost", "password lost (no list)"},
    {"companion-listed", "companion file to the list"},
    {"companion-lost", "companion file lost (no list)"},
};

// How the texts of the file stand in the rows.
struct TextStyle {
  PreviewFormat format;
  const CodePage& page;
  bool escapeCsv;  // CSV to a terminal: escaped as in the table

  // Appends a text of the file: as the table shows it, in the locale's
  // character set with every control escaped; for CSV the UTF-8 of the
  // code page (the bytes as they stand with raw); for JSON its UTF-8,
  // which the JSON string escapes.
  std::size_t append(std::string& out, std::string_view text) const {
    if (format == PreviewFormat::kText || (format == PreviewFormat::kCsv && escapeCsv)) {
      return page.appendShown(out, text);
    }
    if (format == PreviewFormat::kCsv && page.raw()) {
      out += text;
    } else {
      page.appendUtf8(out, text);
    }
    return 0;
  }
};

// The character set of the user's locale, as the table speaks it. The
// program itself runs in the C locale.
std::string localeCharset() {
  const char* user = std::setlocale(LC_CTYPE, "");
  std::string charset = user != nullptr ? ::nl_langinfo(CODESET) : "";
  (void)std::setlocale(LC_CTYPE, "C");
  return charset;
}

// "1 entry", "2 entries": a count and its noun.
std::string counted(std::int64_t count, const char* one, const char* more) {
  return std::to_string(count) + ' ' + (count == 1 ? one : more);
}

// The words of one change, appended to `out`.
class Words {
 public:
  Words(const QmodemEntry& q, const PmcommFields& f, const EntryChanges& c, const TextStyle& texts)
      : q_(q), f_(f), c_(c), texts_(texts) {}

  void entryChange(EntryChange kind, std::string& out) const {
    switch (kind) {
      case EntryChange::kNameCut:
        cut(out, "name", c_.nameFrom, c_.nameTo);
        break;
      case EntryChange::kPhoneCut:
        cut(out, "phone number", c_.phoneFrom, c_.phoneTo);
        break;
      case EntryChange::kBaudCut:
        doesNotFit(out, "baud rate ", numberText(q_.baudRate()), f_.baudRate, "does");
        break;
      case EntryChange::kParityDefault:
        letter(out, "parity", q_.parityLetter(), "NONE, the default");
        break;
      case EntryChange::kDataBitsCut:
        doesNotFit(out, "data bits ", numberText(q_.dataBits()), f_.dataBits, "do");
        break;
      case EntryChange::kStopBitsCut:
        doesNotFit(out, "stop bits ", numberText(q_.stopBits()), f_.stopBits, "do");
        break;
      case EntryChange::kScriptTranslated:
        out += "script ";
        texts_.append(out, decodeLengthPrefixed(q_.scriptField()));
        out += " translated to ";
        texts_.append(out, f_.scriptName);
        break;
      case EntryChange::kScriptCut:
        cut(out, "translated script name", c_.scriptFrom, c_.scriptTo);
        break;
      case EntryChange::kScriptLeftBlank:
        out += "script ";
        texts_.append(out, decodeLengthPrefixed(q_.scriptField()));
        out += " left blank";
        break;
      case EntryChange::kProtocolDefault:
        letter(out, "protocol", q_.protocolLetter(), "code 1, the default");
        break;
      case EntryChange::kDateDropped:
        out += "date ";
        out += calendarDate(std::int64_t{q_.dateDays()} - kQmodemEpochDay);
        out += " dropped: PMcomm takes none before ";
        out += calendarDate(kFirstConvertedDay - kQmodemEpochDay);
        break;
      case EntryChange::kDateWrapped:
        out += "date ";
        out += calendarDate(std::int64_t{q_.dateDays()} - kQmodemEpochDay);
        out += " wrapped to ";
        out += calendarDate(dayOfSeconds(f_.dateSeconds));
        break;
    }
  }

 private:
  static void cut(std::string& out, const char* what, int from, int to) {
    out += what;
    out += " cut from ";
    out += std::to_string(from);
    out += " to ";
    out += std::to_string(to);
    out += " characters";
  }
  static void doesNotFit(std::string& out, const char* what, const std::string& value,
                         const std::string& written, const char* verb) {
    out += what;
    out += value;
    out += ' ';
    out += verb;
    out += " not fit: written as ";
    out += written;
  }
  void letter(std::string& out, const char* what, std::uint8_t letter, const char* taken) const {
    out += what;
    out += " letter '";
    const char c = static_cast<char>(letter);
    // A letter is one byte of the file: escaped in every format, so that a
    // quote or a control byte reads as what it is.
    appendEscaped(out, std::string_view(&c, 1));
    out += "' unknown: taken as ";
    out += taken;
  }

  const QmodemEntry& q_;
  const PmcommFields& f_;
  const EntryChanges& c_;
  const TextStyle& texts_;
};

}  // namespace

Preview::Preview(PreviewFormat format, std::string_view encoding)
    : format_(format), escapeCsv_(::isatty(STDOUT_FILENO) == 1) {
  page_ = CodePage::open(encoding, localeCharset());
  // The command line took only a code page that opens.
  if (!page_) page_ = CodePage::open("raw", "");
}

void Preview::addEntry(int qmodemRecord, int pmcommRecord, const QmodemEntry& entry,
                       const PmcommEntry& built, const EntryChanges& changes, bool companionFound,
                       std::string_view companionName, bool listWanted, bool listed) {
  ++entries_;
  const bool hasPassword = entry.hasPassword();
  if (listWanted && listed) ++listed_;
  // The kinds of this row, in order, and their words.
  std::array<std::size_t, kKinds> kinds{};
  std::size_t count = 0;
  for (std::size_t k = 0; k < kEntryChangeKinds; ++k) {
    if (changes.has(static_cast<EntryChange>(k))) kinds[count++] = k;
  }
  auto listKind = [&](ListChange change) {
    kinds[count++] = kEntryChangeKinds + static_cast<std::size_t>(change);
  };
  if (hasPassword) listKind(listWanted ? ListChange::kPasswordListed : ListChange::kPasswordLost);
  if (companionFound) {
    listKind(listWanted ? ListChange::kCompanionListed : ListChange::kCompanionLost);
  }
  if (count > 0) ++changed_;

  const PmcommFields fields = changes.any() ? decodePmcommEntry(built) : PmcommFields{};
  const TextStyle texts{format_, *page_, escapeCsv_};
  const Words words(entry, fields, changes, texts);
  auto appendWords = [&](std::size_t kind, std::string& out) {
    if (kind < kEntryChangeKinds) {
      words.entryChange(static_cast<EntryChange>(kind), out);
      return;
    }
    switch (static_cast<ListChange>(kind - kEntryChangeKinds)) {
      case ListChange::kPasswordListed:
        out += "password goes to the list";
        break;
      case ListChange::kPasswordLost:
        out += "password lost: no list is made";
        break;
      case ListChange::kCompanionListed:
      case ListChange::kCompanionLost:
        out += "companion file ";
        texts.append(out, companionName);
        out += listWanted ? " goes to the list" : " lost: no list is made";
        break;
    }
  };

  for (std::size_t i = 0; i < count; ++i) ++counts_[kinds[i]];
  const std::string name = entry.name();
  switch (format_) {
    case PreviewFormat::kText: {
      std::string number = std::to_string(qmodemRecord);
      rows_.append(number.size() < 6 ? 6 - number.size() : 0, ' ') += number;
      number = std::to_string(pmcommRecord);
      rows_.append(number.size() < 7 ? 7 - number.size() : 0, ' ') += number;
      rows_ += "  ";
      const std::size_t width = texts.append(rows_, name);
      rows_.append(width < kNameColumn ? kNameColumn - width : 0, ' ');
      rows_ += "  ";
      if (count == 0) rows_ += "unchanged";
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) rows_ += "; ";
        appendWords(kinds[i], rows_);
      }
      rows_ += '\n';
      break;
    }
    case PreviewFormat::kCsv: {
      rows_ += std::to_string(qmodemRecord);
      rows_ += ',';
      rows_ += std::to_string(pmcommRecord);
      rows_ += ',';
      std::string cell;
      texts.append(cell, name);
      appendCsvField(rows_, cell);
      rows_ += ',';
      cell.clear();
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) cell += ' ';
        cell += kKindWords[kinds[i]].key;
      }
      appendCsvField(rows_, cell);
      rows_ += ',';
      cell.clear();
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) cell += "; ";
        appendWords(kinds[i], cell);
      }
      appendCsvField(rows_, cell);
      rows_ += "\r\n";
      break;
    }
    case PreviewFormat::kJson: {
      rows_ += "{\"qmodem\":";
      rows_ += std::to_string(qmodemRecord);
      rows_ += ",\"pmcomm\":";
      rows_ += std::to_string(pmcommRecord);
      rows_ += ",\"name\":";
      std::string text;
      texts.append(text, name);
      appendJsonString(rows_, text);
      if (page_->raw()) rows_ += ",\"encoding\":\"raw\"";
      rows_ += ",\"changes\":[";
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) rows_ += ',';
        rows_ += "{\"kind\":\"";
        rows_ += kKindWords[kinds[i]].key;
        rows_ += "\",\"text\":";
        text.clear();
        appendWords(kinds[i], text);
        appendJsonString(rows_, text);
        rows_ += '}';
      }
      rows_ += "]}\n";
      break;
    }
  }
}

std::string Preview::finish(const PreviewPlan& plan) const {
  switch (format_) {
    case PreviewFormat::kCsv:
      return "Qmodem,PMcomm,Name,Kinds,Changes\r\n" + rows_;
    case PreviewFormat::kJson:
      return rows_;
    case PreviewFormat::kText:
      break;
  }
  std::string out = planText(plan);
  out += "\nQmodem PMcomm  Name";
  out.append(kNameColumn - 4 + 2, ' ');
  out += "Changes\n";
  out += rows_;
  out += '\n';
  out += summaryText();
  return out;
}

std::string Preview::planText(const PreviewPlan& plan) const {
  // Names as the diagnostics show them: as they stand, or in shell quotes.
  auto shown = [](std::string_view name) { return quotedName(name); };
  const std::string qmodem = plan.qmodemFromInput ? "standard input" : shown(plan.qmodemSpec);
  const std::string pmcomm = shown(plan.pmcommSpec);
  const int closing = plan.startRecord + entries_;
  std::string out = "Dry run: nothing is written.\n";
  out += "Convert " + qmodem + " into " + pmcomm + ".\n";
  out += "  " + qmodem + ": " + counted(plan.entryCount, "record", "records") + ", " +
         counted(entries_, "entry", "entries") + " in use, " +
         std::to_string(plan.entryCount - entries_) + " empty and skipped\n";
  out += "  " + pmcomm + ": ";
  if (!plan.pmcommExists) {
    out += "does not exist yet: created\n";
  } else {
    out += counted(plan.pmcommRecords, "record", "records") + " now; ";
    if (plan.appendMode) {
      out += "appended to from record " + std::to_string(plan.startRecord) + "\n";
    } else {
      out += "overwritten from record 1\n";
    }
  }
  out += "  " + pmcomm + " then: " + counted(closing - 1, "entry", "entries") +
         ", the closing record as record " + std::to_string(closing);
  if (plan.pmcommRecords > closing) {
    out += ", " + counted(plan.pmcommRecords - closing, "record", "records") +
           " of the old file behind it, which count for nothing";
  }
  out += "\n";
  out += "  Script names: ";
  out += plan.translateScripts ? "translated to *.CMD\n" : "left blank\n";
  if (plan.listWanted) {
    out += "  Password list ";
    out += shown(plan.listName);
    out += ": " + counted(listed_, "entry", "entries") + "\n";
  } else {
    out += "  No password list is made\n";
  }
  if (plan.backups) out += "  Backups are made before any file is changed\n";
  out += "Not checked: a lock another run holds";
  if (!plan.pmcommRegular) out += ", whether " + pmcomm + " (no regular file) takes the records";
  if (plan.listWanted && !plan.listRegular) {
    out += ", whether " + shown(plan.listName) + " (no regular file) takes the list";
  }
  if (plan.listWanted && plan.listRegular) {
    out += ", whether the list's file system keeps it private";
  }
  if (plan.backups) out += ", whether the backups can be made";
  out += ", room on the disk.\n";
  return out;
}

std::string Preview::summaryText() const {
  std::string out = counted(entries_, "entry", "entries") + ": " +
                    std::to_string(entries_ - changed_) + " converted unchanged, " +
                    std::to_string(changed_) + " changed.\n";
  for (std::size_t k = 0; k < kKinds; ++k) {
    if (counts_[k] == 0) continue;
    std::string count = std::to_string(counts_[k]);
    out.append(count.size() < 7 ? 7 - count.size() : 0, ' ') += count;
    out += "  ";
    out += kKindWords[k].summary;
    out += '\n';
  }
  return out;
}

}  // namespace dirvex
