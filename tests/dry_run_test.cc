// dirvex --dry-run: the real binary previews a conversion. Its rows are
// checked against what the real conversion then writes, its runs under
// strace for any write, and its exit statuses and diagnostics against the
// conversion's own.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "support/pmcomm_fixture.h"
#include "support/program_test.h"
#include "support/pty_session.h"

namespace dirvex::testing {
namespace {

using namespace std::string_literals;

// Everything under a folder: each path with its type and mode, and a
// regular file's bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  // A map sorts by path, so two snapshots compare equal whatever order the folder is read in.
  // Times and owners are not part of it.
  std::map<std::string, std::string> all;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    // lstat describes a symbolic link itself, so a link put in place of a file shows up as another
    // type.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode);
    // Folders and links are recorded by mode alone; an empty regular file still gets the colon,
    // with nothing behind it.
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(e.path(), std::ios::binary);
      what += ':' + std::string((std::istreambuf_iterator<char>(in)), {});
    }
    all[fs::relative(e.path(), folder).string()] = what;
  }
  return all;
}

// The record's fields as the test reads them, by offset.
std::string lengthPrefixed(const std::string& r, std::size_t at, std::size_t width) {
  // The width counts the length byte, so the text is capped at width - 1: a 28-byte name field
  // whose length byte says 255 yields 27 characters.
  const auto length = static_cast<unsigned char>(r[at]);
  return r.substr(at + 1, std::min<std::size_t>(length, width - 1));
}
std::string fixedText(const std::string& r, std::size_t at, std::size_t width) {
  const std::string field = r.substr(at, width);
  // Without a NUL, find returns npos and substr keeps the whole field, so a text that fills its
  // field is read in full.
  return field.substr(0, field.find('\0'));
}
std::int32_t int32At(const std::string& r, std::size_t at) {
  std::uint32_t v = 0;
  // The lowest byte comes first in the record, so the loop starts at the highest: 40 38 00 00
  // gives 0x3840, which is 14400. Shifting an unsigned value keeps the sign bit out of the
  // arithmetic until the final cast.
  for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(r[at + i]);
  return static_cast<std::int32_t>(v);
}
std::int16_t int16At(const std::string& r, std::size_t at) {
  // Low byte first here too; the narrowing cast restores the sign, so FE FF reads as -2.
  return static_cast<std::int16_t>(static_cast<unsigned char>(r[at]) |
                                   static_cast<unsigned char>(r[at + 1]) << 8);
}

// The PMcomm fields in which record `p` is no faithful copy of Qmodem
// record `q`: a text or number not as it stands, a letter of no known
// parity or protocol, a script name other than the Qmodem one, a date
// other than that day's exact seconds.
std::set<std::string> differingFields(const std::string& q, const std::string& p) {
  // Only these capital letters are known. A lower-case 'e' is missing here, so its record counts
  // as changed whatever the PMcomm field holds.
  static const std::map<char, std::string> kParity = {
      {'N', "NONE"}, {'E', "EVEN"}, {'O', "ODD"}, {'M', "MARK"}, {'S', "SPAC"}};
  static const std::map<char, std::int16_t> kProtocol = {
      {'X', 1}, {'R', 1},   {'C', 2},   {'O', 3},   {'Y', 4},
      {'G', 5}, {'B', 150}, {'K', 222}, {'Z', 231}, {'A', 711}};
  std::set<std::string> differ;
  // Names go into a set, so the result can be compared directly with the set of fields that the
  // preview's kinds stand for.
  auto check = [&](const char* field, bool same) {
    if (!same) differ.insert(field);
  };
  // The expected text is the Qmodem field at full length, so a cut shows as a difference: 27
  // characters there can never equal the 20 that fit in front of the NUL here.
  check("name", fixedText(p, 0, 21) == lengthPrefixed(q, 0, 28));
  check("phone", fixedText(p, 21, 21) == lengthPrefixed(q, 30, 20));
  // Numbers are compared as decimal text. A baud rate of 1234567 needs seven digits, the field
  // holds 123456, and so it is reported.
  check("baud", fixedText(p, 42, 7) == std::to_string(int32At(q, 111)));
  // The count must come first: at() throws for a letter that is not in the map, and && keeps it
  // from being called.
  check("parity", kParity.count(q[56]) && fixedText(p, 49, 5) == kParity.at(q[56]));
  check("data", fixedText(p, 54, 2) == std::to_string(int16At(q, 52)));
  check("stop", fixedText(p, 56, 2) == std::to_string(int16At(q, 54)));
  check("script", fixedText(p, 58, 13) == lengthPrefixed(q, 57, 13));
  check("protocol", kProtocol.count(q[85]) && int16At(p, 71) == kProtocol.at(q[85]));
  // 64 bits keep the product exact. Day 50422 gives 24856 * 86400 = 2147558400, more than a 32-bit
  // field can hold, so a wrapped date is seen as different instead of wrapping here as well.
  const std::int64_t days = int32At(q, 70);
  // Day 0 stands for no date and must stay 0. Other days count from 25566: day 33970 gives 8404 *
  // 86400 = 726105600.
  check("date", int32At(p, 77) == (days == 0 ? 0 : (days - 25566) * 86400));
  // No kind of change names this field, so a difference here fails the comparison in the row test
  // outright.
  check("carried", int16At(p, 83) == int16At(q, 79));
  return differ;
}

// The PMcomm field each kind of change is about; the list's kinds are
// about none.
std::string fieldOfKind(const std::string& kind) {
  // Several kinds may share one field: a script name both translated and cut still means just
  // "script".
  static const std::map<std::string, std::string> kFields = {
      {"name-cut", "name"},
      {"phone-cut", "phone"},
      {"baud-cut", "baud"},
      {"parity-default", "parity"},
      {"data-bits-cut", "data"},
      {"stop-bits-cut", "stop"},
      {"script-translated", "script"},
      {"script-cut", "script"},
      {"script-left-blank", "script"},
      {"protocol-default", "protocol"},
      {"date-dropped", "date"},
      {"date-wrapped", "date"},
  };
  const auto found = kFields.find(kind);
  // An unknown kind ends here as well and names no field; if it did change one, the comparison
  // with differingFields shows that field as unnamed.
  return found == kFields.end() ? "" : found->second;
}

// A row of the preview as the tests need it. Both record numbers count from 1, and the texts of
// the Changes column are not kept.
struct Row {
  int qmodem = 0;
  int pmcomm = 0;
  std::string name;
  std::string kinds;  // separated by blanks
};

// The rows of --csv; the fixture's names hold no comma or quote.
std::vector<Row> csvRows(const std::string& csv) {
  std::vector<Row> rows;
  std::istringstream in(csv);
  std::string line;
  // getline splits at LF only, so the CR of each CR LF line end stays on the line and is checked
  // here and below.
  std::getline(in, line);
  EXPECT_EQ(line, "Qmodem,PMcomm,Name,Kinds,Changes\r");
  while (std::getline(in, line)) {
    EXPECT_EQ(line.back(), '\r');
    std::vector<std::string> cells;
    // The CR is taken off first, so that it cannot end up in the last cell.
    std::istringstream fields(line.substr(0, line.size() - 1));
    std::string cell;
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    // Four cells are enough, because getline yields no cell for an empty last column. A shorter
    // row is reported and skipped, since cells[3] would lie outside the vector.
    if (cells.size() < 4) {
      ADD_FAILURE() << "a short row: " << line;
      continue;
    }
    rows.push_back({std::stoi(cells[0]), std::stoi(cells[1]), cells[2], cells[3]});
  }
  return rows;
}

// One record of every kind of change, and records with none; the kinds
// each must show in a run that makes the list and translates (`listed`),
// and in one that makes no list and leaves script names blank (`blank`).
struct Case {
  // The entry as it goes into the Qmodem file; the two texts below must match the Kinds cell
  // exactly, order included.
  QmodemRecord record;
  std::string listed;
  std::string blank;
};

// The two empty records make Qmodem and PMcomm numbers drift apart, which the row test relies on.
// The phone literal is split because "\00100" would be read as the octal escape \001, and its s
// suffix keeps the text behind the NUL. Day 29199 is the last one too early to be kept, and
// DIAL.CMD is a name that translation leaves as it is.
std::vector<Case> everyKind() {
  return {
      {QmodemRecord("Plain"), "", ""},
      {QmodemRecord::empty(), "", ""},
      {QmodemRecord("Twenty-seven characters ok!"), "name-cut", "name-cut"},
      {QmodemRecord("Phone").phone("555\0"s
                                   "0100"),
       "phone-cut", "phone-cut"},
      {QmodemRecord("Baud").baud(1234567), "baud-cut", "baud-cut"},
      {QmodemRecord("Parity").parity('e'), "parity-default", "parity-default"},
      {QmodemRecord("Data").dataBits(10), "data-bits-cut", "data-bits-cut"},
      {QmodemRecord("Stop").stopBits(-1), "stop-bits-cut", "stop-bits-cut"},
      {QmodemRecord::empty(), "", ""},
      {QmodemRecord("Script").script("LOGIN.SCR"), "script-translated", "script-left-blank"},
      {QmodemRecord("Long script").script("ABCDEFGHIJ.X"), "script-translated script-cut",
       "script-left-blank"},
      {QmodemRecord("CMD script").script("DIAL.CMD"), "", "script-left-blank"},
      {QmodemRecord("Protocol").protocol('q'), "protocol-default", "protocol-default"},
      {QmodemRecord("Early").dateDays(29199), "date-dropped", "date-dropped"},
      {QmodemRecord("Late").dateDays(25566 + 24856), "date-wrapped", "date-wrapped"},
      {QmodemRecord("Dated").dateDays(33970), "", ""},
      {QmodemRecord("Password").password("secret"), "password-listed", "password-lost"},
      {QmodemRecord("Companion").companion(7), "companion-listed", "companion-lost"},
      {QmodemRecord("All at once and over twenty")
           .baud(-12345678)
           .parity('x')
           .script("X")
           .protocol('\0')
           .dateDays(-5)
           .password("pw")
           .companion(7),
       "name-cut baud-cut parity-default script-translated protocol-default date-dropped "
       "password-listed companion-listed",
       "name-cut baud-cut parity-default script-left-blank protocol-default date-dropped "
       "password-lost companion-lost"},
  };
}

// The records follow each other without a header, so cases[n] is Qmodem record n + 1.
std::string qmodemFileOf(const std::vector<Case>& cases) {
  std::string bytes;
  for (const Case& c : cases) bytes += c.record.bytes();
  return bytes;
}

class DryRun : public ProgramTest {
 protected:
  // Keeping the diagnostics apart leaves the output as pure CSV, JSON or text, which the tests
  // parse or compare whole.
  RunResult dirvex(std::vector<std::string> arguments, std::optional<std::string> input = {}) {
    RunSettings settings;
    settings.arguments = std::move(arguments);
    settings.errorsApart = true;
    settings.input = std::move(input);
    return runDirvex(dir.path(), settings);
  }
};

// Each mode previews first and then really converts the same untouched files with the same
// options. Every row is then held against the bytes written: its record numbers, its kinds, and
// the fields that differ from the Qmodem record.
TEST_F(DryRun, RowsAreWhatTheConversionThenWrites) {
  const std::vector<Case> cases = everyKind();
  struct Mode {
    std::vector<std::string> options;
    bool listed;
    // Where the first entry must land, counted from 1.
    int startRecord;
  };
  // Appending behind three entries, and overwriting a longer file.
  const std::string three = PmcommRecord("one").bytes() + PmcommRecord("two").bytes() +
                            PmcommRecord("three").bytes() + closingRecord();
  // The file begins with three entries and an all-zero record, so appending starts at record 4;
  // overwriting starts at record 1.
  const Mode modes[] = {{{"-lta"}, true, 4}, {{"-Lbo"}, false, 1}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.options[0]);
    writeQmodem(qmodemFileOf(cases));
    // Seven copies make 28 records. The 17 entries in use and their closing record end at record
    // 21 when appending and at 18 when overwriting, so old records remain behind them in both
    // modes.
    dir.write("PMCOMM.FON", three + three + three + three + three + three + three);
    dir.write("QMODEM.7", "");
    ::unlink(dir.path("PASWORDS.LST").c_str());
    // Taken once the folder is fully set up, so that any difference found later comes from the
    // preview.
    const auto before = snapshot(dir.path());

    std::vector<std::string> arguments = {"--dry-run", "--csv"};
    arguments.insert(arguments.end(), mode.options.begin(), mode.options.end());
    arguments.insert(arguments.end(), {"QMODEM.FON", "PMCOMM.FON"});
    const RunResult preview = dirvex(arguments);
    ASSERT_EQ(preview.exitStatus, 0) << preview.errors;
    EXPECT_EQ(preview.errors, "");
    // This has to be checked before the conversion below, which does change the folder.
    EXPECT_EQ(snapshot(dir.path()), before);
    const std::vector<Row> rows = csvRows(preview.output);

    std::vector<std::string> conversion = {"-q"};
    conversion.insert(conversion.end(), mode.options.begin(), mode.options.end());
    conversion.insert(conversion.end(), {"QMODEM.FON", "PMCOMM.FON"});
    ASSERT_EQ(dirvex(conversion).exitStatus, 0);
    const std::string written = file("PMCOMM.FON");
    // The second mode makes no list, so there is nothing to read.
    const std::string list = mode.listed ? file("PASWORDS.LST") : "";

    // One row for each entry in use, in order, at the record it is
    // written to; the closing record behind the last.
    std::size_t row = 0;
    // Runs apart from the Qmodem index, because empty entries take no PMcomm record: when
    // appending, Qmodem record 3 becomes PMcomm record 5.
    int record = mode.startRecord;
    for (std::size_t n = 0; n < cases.size(); ++n) {
      const Case& c = cases[n];
      // A name length of 0 marks an empty entry; it must have no row and use up no record number.
      if (c.record.bytes()[0] == 0) continue;
      // Stops the test before rows is read past its end when the preview shows too few.
      ASSERT_LT(row, rows.size());
      const Row& r = rows[row++];
      SCOPED_TRACE(r.name);
      EXPECT_EQ(r.qmodem, static_cast<int>(n + 1));
      // Counting on after the comparison leaves record at the closing record's number once the
      // loop is done.
      EXPECT_EQ(r.pmcomm, record++);
      EXPECT_EQ(r.kinds, mode.listed ? c.listed : c.blank);
      // The fields the row names as changed are the very fields the file
      // does not hold as they stand.
      std::set<std::string> named;
      std::istringstream kinds(r.kinds);
      for (std::string kind; kinds >> kind;) {
        // Kinds about the password list name no field; the empty string must stay out of the set,
        // or the comparison below could not match.
        if (!fieldOfKind(kind).empty()) named.insert(fieldOfKind(kind));
        // What goes to the list is in the list.
        if (kind.ends_with("-listed")) {
          // An entry's line in the list starts with its name and a full stop, so the line end in
          // front keeps a match inside other text from counting.
          EXPECT_NE(list.find("\r\n" + r.name + "."), std::string::npos) << kind;
        }
      }
      // Record numbers count from 1, so record 4 starts at byte 3 * 122 = 366.
      const std::string p = written.substr(static_cast<std::size_t>(r.pmcomm - 1) * 122, 122);
      // Equality works both ways: a changed field the row leaves out fails, and so does a field it
      // names although the file holds it faithfully.
      EXPECT_EQ(differingFields(c.record.bytes(), p), named);
    }
    // Rows left over would be entries the preview made up.
    EXPECT_EQ(row, rows.size());
    EXPECT_EQ(written.substr(static_cast<std::size_t>(record - 1) * 122, 122), closingRecord());
  }
}

// Pins the whole text for one run, blanks included, so a change to any wording or column width has
// to be made here too.
TEST_F(DryRun, TheTextPreview) {
  // Four records with one empty give the 3 entries in use. Day 29000 is 3434 days after day 25566,
  // which is 1979-05-28, and the last name has 23 characters where 20 fit.
  writeQmodem(qmodemFile({QmodemRecord("Harbor Lights BBS").script("HARBOR.SCR").password("x"),
                          QmodemRecord::empty(), QmodemRecord("The Copper Wire"),
                          QmodemRecord("Midnight Express Node 2").dateDays(29000).companion(3)}));
  dir.write("QMODEM.3", "");
  // Five records. Three entries and the closing record take 1 to 4, which leaves the one old
  // record the text speaks of. The all-zero record in second place does not shorten the count of
  // records there now.
  dir.write("PMCOMM.FON", PmcommRecord("old").bytes() + closingRecord() + PmcommRecord().bytes() +
                              PmcommRecord().bytes() + PmcommRecord().bytes());
  const RunResult r = dirvex({"--dry-run", "-lto", "QMODEM.FON", "PMCOMM.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.errors, "");
  // The totals at the end count changes by kind and not by entry, so the two changed entries add
  // up to five there.
  EXPECT_EQ(r.output,
            "Dry run: nothing is written.\n"
            "Convert QMODEM.FON into PMCOMM.FON.\n"
            "  QMODEM.FON: 4 records, 3 entries in use, 1 empty and skipped\n"
            "  PMCOMM.FON: 5 records now; overwritten from record 1\n"
            "  PMCOMM.FON then: 3 entries, the closing record as record 4, 1 record of the old "
            "file behind it, which count for nothing\n"
            "  Script names: translated to *.CMD\n"
            "  Password list PASWORDS.LST: 2 entries\n"
            "Not checked: a lock another run holds, whether the list's file system keeps it "
            "private, room on the disk.\n"
            "\n"
            "Qmodem PMcomm  Name                         Changes\n"
            "     1      1  Harbor Lights BBS            script HARBOR.SCR translated to "
            "HARBOR.CMD; password goes to the list\n"
            "     3      2  The Copper Wire              unchanged\n"
            "     4      3  Midnight Express Node 2      name cut from 23 to 20 characters; date "
            "1979-05-28 dropped: PMcomm takes none before 1979-12-14; companion file QMODEM.3 "
            "goes to the list\n"
            "\n"
            "3 entries: 1 converted unchanged, 2 changed.\n"
            "      1  name cut\n"
            "      1  script name translated\n"
            "      1  date dropped\n"
            "      1  password to the list\n"
            "      1  companion file to the list\n");
}

// Covers the wordings that the text test above does not show, from the table's heading to the line
// before the totals.
TEST_F(DryRun, EveryKindInWords) {
  // The values are picked to show what is left of them: data bits 10 keep only the 1 and stop bits
  // -1 only the minus sign. ABCDEFGHIJ.X grows to 14 characters as ABCDEFGHIJ.CMD and is cut to
  // 12. The late date is 2147558400 seconds, which wraps to -2147408896, a day in 1901.
  writeQmodem(qmodemFile({
      QmodemRecord("Phone").phone("555\0"s
                                  "0100"),
      QmodemRecord("Baud").baud(1234567),
      QmodemRecord("Parity").parity('e'),
      QmodemRecord("Data").dataBits(10),
      QmodemRecord("Stop").stopBits(-1),
      QmodemRecord("Long script").script("ABCDEFGHIJ.X"),
      QmodemRecord("Protocol").protocol('q'),
      QmodemRecord("Late").dateDays(25566 + 24856),
      QmodemRecord("Control \x1B[2J").parity('\0'),
  }));
  const RunResult r = dirvex({"--dry-run", "-Lto", "QMODEM.FON", "PMCOMM.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  // The line break in front ties the match to the start of the heading line.
  const std::string rows = r.output.substr(r.output.find("\nQmodem PMcomm"));
  // The blank line before the totals ends the table. The ESC and NUL bytes must appear in it as
  // \x1B and \x00, not as themselves.
  EXPECT_EQ(rows.substr(0, rows.find("\n\n9 entries")),
            "\nQmodem PMcomm  Name                         Changes\n"
            "     1      1  Phone                        phone number cut from 8 to 3 characters\n"
            "     2      2  Baud                         baud rate 1234567 does not fit: written "
            "as 123456\n"
            "     3      3  Parity                       parity letter 'e' unknown: taken as "
            "NONE, the default\n"
            "     4      4  Data                         data bits 10 do not fit: written as 1\n"
            "     5      5  Stop                         stop bits -1 do not fit: written as -\n"
            "     6      6  Long script                  script ABCDEFGHIJ.X translated to "
            "ABCDEFGHIJ.C; translated script name cut from 14 to 12 characters\n"
            "     7      7  Protocol                     protocol letter 'q' unknown: taken as "
            "code 1, the default\n"
            "     8      8  Late                         date 2038-01-20 wrapped to 1901-12-14\n"
            "     9      9  Control \\x1B[2J              parity letter '\\x00' unknown: taken "
            "as NONE, the default");
}

// Uses Python's own parser as the judge of the JSON and the CSV rows as the expected content, once
// with raw bytes and once with decoded text.
TEST_F(DryRun, JsonLinesReadBackAsTheCsvRows) {
  // A missing interpreter skips the test, as it says nothing about the program.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  std::vector<Case> cases = everyKind();
  // DOS bytes (CP437: e acute, u diaeresis) and control bytes in the texts.
  cases.push_back({QmodemRecord("Caf\x82 M\x81nchen\t\x01").script("\x81.SCR"), "", ""});
  writeQmodem(qmodemFileOf(cases));
  dir.write("QMODEM.7", "");
  // Raw encoding makes the CSV carry the name's bytes unchanged, which is what the hex below is
  // built from.
  const RunResult csv =
      dirvex({"--dry-run", "--csv", "--encoding=raw", "-lto", "QMODEM.FON", "PMCOMM.FON"});
  ASSERT_EQ(csv.exitStatus, 0);
  // Each object as a line: its record numbers, its name's bytes (as the
  // code points of raw bytes, or as UTF-8) and its kinds.
  dir.write("read.py",
            "import json, sys\n"
            "raw = sys.argv[2] == 'raw'\n"
            "for line in open(sys.argv[1], encoding='utf-8'):\n"
            "    o = json.loads(line)\n"
            "    assert (o.get('encoding') == 'raw') == raw\n"
            "    assert all(c['text'] for c in o['changes'])\n"
            "    kinds = ' '.join(c['kind'] for c in o['changes'])\n"
            "    name = o['name'].encode('latin-1' if raw else 'utf-8').hex()\n"
            "    print(o['qmodem'], o['pmcomm'], name, kinds)\n");
  // Hex keeps control and non-ASCII bytes comparable through the shell and Python's output.
  auto hex = [](std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char byte : bytes) {
      // Without the cast a byte such as 0x82 could be negative and index in front of the digits;
      // with it the result is "82".
      const auto c = static_cast<unsigned char>(byte);
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    return out;
  };
  std::string raw;
  std::string decoded;
  for (const Row& r : csvRows(csv.output)) {
    const std::string row = std::to_string(r.qmodem) + " " + std::to_string(r.pmcomm) + " ";
    // An entry without changes has no kinds, so its line ends in a blank, just as Python's print
    // writes it for an empty last argument.
    raw += row + hex(r.name) + " " + r.kinds + "\n";
    // Only this name holds bytes above 127; the ASCII names are the same in both encodings.
    const bool dos = r.name.starts_with("Caf");
    // The escapes stand for the decoded letters: 0x82 becomes U+00E9 and 0x81 becomes U+00FC,
    // while the tab and the 0x01 byte pass through unchanged.
    decoded += row + hex(dos ? "Caf\u00e9 M\u00fcnchen\t\x01" : r.name) + " " + r.kinds + "\n";
  }
  // With set -e a failing run or a failing assert in read.py ends the script with its status. The
  // raw lines are printed first, in the order the comparison below expects.
  const RunResult json = runDirvex(dir.path(), {.shellScript = R"(set -e
                         "$DIRVEX" --dry-run --json --encoding=raw -lto QMODEM.FON PMCOMM.FON >raw
                         python3 read.py raw raw
                         "$DIRVEX" --dry-run --json -lto QMODEM.FON PMCOMM.FON >decoded
                         python3 read.py decoded cp437)"});
  ASSERT_EQ(json.exitStatus, 0) << json.output;
  EXPECT_EQ(json.output, raw + decoded);
}

// Every system call of the preview that could change a file: an open for
// writing, creating or emptying, a write to anything but standard output
// and error, a lock, a change of mode, size or name.
std::string changingCalls(const std::string& trace) {
  std::istringstream in(trace);
  std::string changes;
  for (std::string line; std::getline(in, line);) {
    const std::size_t paren = line.find('(');
    // Lines without a parenthesis, such as strace's notes on signals and exits, are not calls.
    if (paren == std::string::npos) continue;
    std::string call = line.substr(0, paren);
    // Without a pid in front, find_last_of returns npos, and adding 1 wraps to 0, which keeps the
    // whole name.
    call = call.substr(call.find_last_of(' ') + 1);  // behind strace -f's pid
    const std::string args = line.substr(paren + 1);
    bool changing = false;
    if (call == "open" || call == "openat" || call == "creat" || call == "openat2") {
      // Looks at the flags in the call's text, so an open counts even when it failed; creat needs
      // no flag to count.
      for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_TMPFILE"}) {
        changing = changing || args.find(flag) != std::string::npos || call == "creat";
      }
    } else if (call == "write" || call == "pwrite64" || call == "writev" || call == "pwritev" ||
               call == "pwritev2" || call == "sendfile" || call == "copy_file_range") {
      // The comma belongs to the match: descriptor 10 or 2 followed by more digits must not pass
      // as standard output or error.
      changing = !(args.starts_with("1,") || args.starts_with("2,"));
    } else if (call == "fcntl") {
      // Matches F_SETLK, F_SETLKW and the F_OFD_ forms, but not F_GETLK, which only asks about a
      // lock.
      changing = args.find("SETLK") != std::string::npos;
    } else {
      static const std::set<std::string> kChanging = {
          "flock",  "ftruncate", "truncate", "chmod",   "fchmod",    "fchmodat",  "chown",
          "fchown", "unlink",    "unlinkat", "rename",  "renameat",  "renameat2", "link",
          "linkat", "symlink",   "mkdir",    "mkdirat", "fallocate", "utimensat"};
      changing = kChanging.count(call) != 0;
    }
    if (changing) changes += line + "\n";
  }
  // The offending lines themselves are returned, so a failed comparison with "" shows which calls
  // they were.
  return changes;
}

TEST_F(DryRun, ChangesNothingUnderStrace) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  // With both target files and the companion file in place, a preview that opened one of them for
  // writing would leave that in the trace.
  writeQmodem(qmodemFileOf(everyKind()));
  dir.write("PMCOMM.FON", PmcommRecord("old").bytes() + closingRecord());
  dir.write("PASWORDS.LST", "an old list\r\n", 0644);
  dir.write("QMODEM.7", "");
  // Options already set for the sanitizer are kept, with a colon behind them, and detect_leaks=0
  // comes last.
  const std::string strace =
      "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
      "strace -f -qq -o trace ";
  // The command lines name "$DIRVEX" exactly once each, because the loop looks for that text to
  // put strace in front of it.
  const char* runs[] = {
      // Every file there: the list, an append, numbered backups.
      R"("$DIRVEX" --dry-run --backup=numbered -lta QMODEM.FON PMCOMM.FON)",
      // A PMcomm file the conversion would create.
      R"("$DIRVEX" --dry-run -lto QMODEM.FON NEW.FON)",
      // The keys of a run without arguments, and a Qmodem file from a pipe.
      R"(printf 'yto\n\n' | "$DIRVEX" --dry-run)",
      R"(cat QMODEM.FON | "$DIRVEX" --dry-run --json -Lba - PMCOMM.FON)",
  };
  for (const char* command : runs) {
    SCOPED_TRACE(command);
    const auto before = snapshot(dir.path());
    // strace goes directly in front of the program, not of the whole line, so the writes of printf
    // and cat to the pipe are not traced. pipefail makes a failure of theirs count too.
    const RunResult r = runDirvex(
        dir.path(), {.errorsApart = true,
                     .shellScript = std::string("set -o pipefail; ") +
                                    std::string(command).insert(
                                        std::string(command).find("\"$DIRVEX\""), strace)});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    const std::optional<std::string> trace = dir.read("trace");
    // The next lines dereference the trace, so the test must stop here if strace wrote none.
    ASSERT_TRUE(trace.has_value());
    // An empty or cut-off trace would pass the check below without having shown anything.
    EXPECT_NE(trace->find("execve("), std::string::npos);  // the trace saw the run
    EXPECT_EQ(changingCalls(*trace), "");
    ::unlink(dir.path("trace").c_str());
    // The trace file is removed just before this, since it was not there when the first snapshot
    // was taken.
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// The preview stops where the conversion stops, with its exit status and
// its diagnostics, and leaves every file as it was.
TEST_F(DryRun, StopsAsTheConversionStops) {
  // One way for a run to end, with the folder that brings it about.
  struct Setup {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::function<void(const TempDir&)> prepare;
    // Set where a file mode must do the refusing, since root may write in spite of modes 0444 and
    // 0555.
    bool unprivileged = false;
  };
  // The second entry's companion number 2 belongs to QMODEM.2, the name one of the setups takes up
  // with a folder.
  const std::string qmodem = qmodemFile({QmodemRecord("One"), QmodemRecord("Two").companion(2)});
  // Captures the bytes by value, so the copies held by the setups do not depend on a reference.
  auto plain = [qmodem](const TempDir& d) { d.write("QMODEM.FON", qmodem); };
  // Options without names leave the files at their defaults, QMODEM.FON and PMCOMM.FON. The first
  // row is the run that succeeds, showing that the others fail because of what their folder holds.
  const Setup setups[] = {
      {"complete", {"-lto"}, 0, plain},
      {"no Qmodem file", {"-lto"}, 1, [](const TempDir&) {}},
      {"a Qmodem folder", {"-lto"}, 1, [](const TempDir& d) { d.makeDirectory("QMODEM.FON"); }},
      {"a PMcomm folder",
       {"-lto"},
       1,
       [plain](const TempDir& d) {
         plain(d);
         d.makeDirectory("PMCOMM.FON");
       }},
      {"no PMcomm folder", {"-lto", "QMODEM.FON", "no/PMCOMM.FON"}, 1, plain},
      {"the same file", {"-lto", "QMODEM.FON", "./QMODEM.FON"}, 1, plain},
      {"a list folder",
       {"-lto"},
       1,
       [plain](const TempDir& d) {
         plain(d);
         d.makeDirectory("PASWORDS.LST");
       }},
      {"the list is the Qmodem file",
       {"-lto", "PASWORDS.LST", "PMCOMM.FON"},
       1,
       [qmodem](const TempDir& d) { d.write("PASWORDS.LST", qmodem); }},
      {"the list is a new PMcomm file", {"-lto", "QMODEM.FON", "PASWORDS.LST"}, 1, plain},
      {"a companion folder",
       {"-Lto"},
       2,
       [plain](const TempDir& d) {
         plain(d);
         d.makeDirectory("QMODEM.2");
       }},
      {"too many records",
       {"-Lta"},
       2,
       [plain](const TempDir& d) {
         plain(d);
         // No record here is all zero, so appending starts behind the last one, at 32767. The
         // second entry would then need record 32768, which a signed 16-bit number cannot hold.
         d.write("PMCOMM.FON", std::string(32766 * 122, '\1'));
       }},
      {"a read-only PMcomm file",
       {"-lto"},
       1,
       [plain](const TempDir& d) {
         plain(d);
         d.write("PMCOMM.FON", "", 0444);
       },
       true},
      {"a read-only folder",
       {"-Lto"},
       1,
       [plain](const TempDir& d) {
         // The Qmodem file has to be written while the folder still allows it.
         plain(d);
         ::chmod(d.path().c_str(), 0555);
       },
       true},
      {"a read-only list",
       {"-lto"},
       1,
       [plain](const TempDir& d) {
         plain(d);
         d.write("PASWORDS.LST", "", 0444);
       },
       true},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    // Index 0 is the real conversion and index 1 the preview.
    RunResult results[2];
    for (int dry = 0; dry < 2; ++dry) {
      // Each run gets a folder of its own, because the conversion may leave files that would
      // change what the preview meets. A folder made read-only gets its write permission back
      // before place goes out of scope.
      TempDir place;
      // Comes before prepare, so that the modes prepare sets are the ones in force during the run.
      if (s.unprivileged) place.openToAll();
      s.prepare(place);
      const auto before = snapshot(place.path());
      RunSettings settings{.unprivileged = s.unprivileged, .errorsApart = true};
      // The dry run differs from the conversion in this one argument; -q is given to both.
      if (dry) settings.arguments.push_back("--dry-run");
      settings.arguments.push_back("-q");
      settings.arguments.insert(settings.arguments.end(), s.arguments.begin(), s.arguments.end());
      results[dry] = runDirvex(place.path(), settings);
      if (dry) {
        EXPECT_EQ(snapshot(place.path()), before);
      }
      ::chmod(place.path().c_str(), 0755);
    }
    EXPECT_EQ(results[1].exitStatus, s.status) << results[1].errors;
    EXPECT_EQ(results[1].exitStatus, results[0].exitStatus);
    // The two runs work in different folders, so equal texts also mean that the diagnostics do not
    // contain the folder's path.
    EXPECT_EQ(results[1].errors, results[0].errors);
    // A preview that succeeds does print its text; one that stops must not leave half of it
    // behind.
    if (s.status != 0) {
      EXPECT_EQ(results[1].output, "");
    }
  }
}

// Feeds the keys for no list, blank script names and overwriting, then two empty replies that take
// the default names.
TEST_F(DryRun, TheDialogueAsARunWithoutArguments) {
  writeQmodem(qmodemFile({QmodemRecord("One").password("pw")}));
  const RunResult r = dirvex({"--dry-run"}, "nbo\r\n\r\n");
  EXPECT_EQ(r.exitStatus, 0);
  // Up to the preview the output is the plain dialogue. The echoed line ends are there, but the
  // "Creating" announcement of a real run is not.
  EXPECT_EQ(
      r.output.substr(0, r.output.find("Dry run")),
      kListPrompt + kScriptPrompt + kAppendPrompt + kQmodemLabel + "\r\n" + kPmcommLabel + "\r\n");
  EXPECT_NE(r.output.find("  No password list is made\n"), std::string::npos);
  EXPECT_NE(r.output.find("password lost: no list is made"), std::string::npos);
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));

  // Standard input ends at a question: the conversion's status.
  EXPECT_EQ(dirvex({"--dry-run"}, "n").exitStatus, 1);
}

// The same dialogue on a pseudo-terminal, where the program has to deal with the terminal's
// settings as well.
TEST_F(DryRun, TheDialogueAtATerminal) {
  writeQmodem(qmodemFile({QmodemRecord("One").password("pw")}));
  PtySession s(dir.path(), 80, {}, {}, {}, false, {.arguments = {"--dry-run"}});
  // Waiting for each prompt before typing ties a key to its own question and fails at the question
  // that did not come.
  ASSERT_TRUE(s.waitFor("<Y/N> "));
  s.type("y");
  ASSERT_TRUE(s.waitFor("<B>lank? "));
  s.type("t");
  ASSERT_TRUE(s.waitFor("<O>verwrite file? "));
  s.type("o");
  ASSERT_TRUE(s.waitFor("<QMODEM.FON>: "));
  // Return alone accepts the name shown in the prompt.
  s.type("\r");
  ASSERT_TRUE(s.waitFor("<PMCOMM.FON>: "));
  s.type("\r");
  // With a single entry the total must say "1 entry", not "1 entries".
  ASSERT_TRUE(s.waitFor("1 entry: 0 converted unchanged, 1 changed.\r\n"));
  EXPECT_EQ(s.wait(), 0);
  // The terminal must be handed back as it was found, or the shell would inherit the changed
  // settings.
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
  // Lines end in CR LF on the terminal, where redirected output has LF alone.
  EXPECT_NE(s.screen().find("\r\nDry run: nothing is written.\r\n"), std::string::npos);
  EXPECT_NE(s.screen().find("password goes to the list\r\n"), std::string::npos);
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));
}

TEST_F(DryRun, RefusedCommandLines) {
  // --show and --dry-run exclude each other, --format belongs to --show alone, and --json needs
  // one of the two.
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"--dry-run", "--show"}, "dirvex: option '--dry-run' cannot be combined with --show\n"},
      {{"--dry-run", "--format=qmodem", "-lto"}, "dirvex: option '--format' is for --show only\n"},
      {{"--json", "-lto"}, "dirvex: option '--json' is for --show or --dry-run only\n"},
  };
  for (const auto& [arguments, message] : rows) {
    const RunResult r = dirvex(arguments);
    EXPECT_EQ(r.exitStatus, 2);
    // The refusal must be the whole error text, ending with the pointer to --help.
    EXPECT_EQ(r.errors, message + "Try 'dirvex --help' for more information.\n");
  }
}

}  // namespace
}  // namespace dirvex::testing
