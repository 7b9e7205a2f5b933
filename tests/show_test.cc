// dirvex --show: the real binary lists directory files, changes nothing and
// tells a failed file while it still lists the others.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "support/pmcomm_fixture.h"
#include "support/program_test.h"
#include "support/pty_session.h"
#include "support/qmodem_fixture.h"

namespace dirvex::testing {
namespace {

using namespace std::string_literals;

// The stream iterators copy the bytes unformatted, so white space and zero bytes survive. A file
// that cannot be opened gives an empty string instead of an error here, and the tests then fail at
// their table comparisons.
std::string exampleQmodem() {
  std::ifstream in(std::string(DIRVEX_SOURCE_DIR) + "/examples/QMODEM.FON", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The example directory's entries, as the README shows them.
const std::string kExampleQmodemTable =
    "Record  Name                     Phone        Baud  Data  Parity  Stop  Script      "
    "Protocol  Date        Mark  Carried  Companion  Password\n"
    "     1  Harbor Lights BBS        1-555-0142  14400     8  N          1  HARBOR.SCR  "
    "Z         1993-01-04              0          1  yes\n"
    "     2  The Copper Wire          555-0187     9600     8  N          1              "
    "Y         1992-07-19              0          2  no\n"
    "     4  Midnight Express Node 2  1-555-0111   2400     7  E          1  LOGIN.SCR   "
    "K         1992-02-24              0          3  yes\n"
    "     5  University Library       555-0123     1200     7  E          1  LIBRARY     "
    "X         -                       0          4  no\n"
    "     6  OS/2 Support Line        1-555-0199  19200     8  N          1              "
    "A         1993-02-05              0          5  yes\n"
    "Qmodem directory: 5 entries shown, 1 empty record.\n";

const std::string kExamplePmcommTable =
    "Record  Name                  Phone       Baud   Data  Parity  Stop  Script      Protocol  "
    "Date        Carried\n"
    "     1  Harbor Lights BBS     1-555-0142  14400  8     NONE    1     HARBOR.CMD       231  "
    "1993-01-04        0\n"
    "     2  The Copper Wire       555-0187    9600   8     NONE    1                        4  "
    "1992-07-19        0\n"
    "     3  Midnight Express Nod  1-555-0111  2400   7     EVEN    1     LOGIN.CMD        222  "
    "1992-02-24        0\n"
    "     4  University Library    555-0123    1200   7     EVEN    1     CMD                1  "
    "-                 0\n"
    "     5  OS/2 Support Line     1-555-0199  19200  8     NONE    1                      711  "
    "1993-02-05        0\n"
    "PMcomm directory: 5 entries shown, 0 records behind the closing record.\n";

// Fixture for the listing tests. Tests that need more than arguments, such as input, a shell
// script or lowered privileges, fill in their own settings and call runDirvex directly.
class Show : public ProgramTest {
 protected:
  // Runs the program in the test directory with standard error kept out of `output`, so that a
  // test can compare the listing and the messages each as a whole. It does not add --show itself:
  // the caller passes the full argument list.
  RunResult show(std::vector<std::string> arguments) {
    RunSettings settings;
    settings.arguments = std::move(arguments);
    settings.errorsApart = true;
    return runDirvex(dir.path(), settings);
  }
};

TEST_F(Show, TheExampleAndWhatItConvertsTo) {
  writeQmodem(exampleQmodem());
  ASSERT_EQ(run("", {.arguments = {"-q", "-Lto", "QMODEM.FON", "PMCOMM.FON"}}).exitStatus, 0);
  writeQmodem(file("PMCOMM.FON"), "PMCOMM.FON");  // from here on only read
  // Compared again at the end: neither listing may add or remove a file in the directory.
  const std::set<std::string> before = dir.names();

  RunResult r = show({"--show"});  // QMODEM.FON by default
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, kExampleQmodemTable);
  EXPECT_EQ(r.errors, "");

  // With two operands each table gets a "==> name <==" heading, and a blank line stands before
  // every heading but the first. The single listing above has no heading.
  r = show({"--show", "PMCOMM.FON", "QMODEM.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, "==> PMCOMM.FON <==\n" + kExamplePmcommTable + "\n==> QMODEM.FON <==\n" +
                          kExampleQmodemTable);
  EXPECT_EQ(dir.names(), before);
}

// A failed file still gets its heading, with nothing under it, while its message goes to standard
// error. The second good file comes last on purpose: its table proves that the listing went on
// after both failures, and the exit status 2 still tells of them.
TEST_F(Show, AMissingFileAmongTwoGoodOnes) {
  writeQmodem(exampleQmodem());
  writeQmodem(exampleQmodem(), "COPY.FON");
  mkdir((dir.path() + "/DIR.FON").c_str(), 0755);
  RunResult r = show({"--show", "QMODEM.FON", "MISSING.FON", "DIR.FON", "COPY.FON"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.output, "==> QMODEM.FON <==\n" + kExampleQmodemTable +
                          "\n==> MISSING.FON <==\n\n==> DIR.FON <==\n\n==> COPY.FON <==\n" +
                          kExampleQmodemTable);
  EXPECT_EQ(r.errors,
            "dirvex: MISSING.FON: No such file or directory\n"
            "dirvex: DIR.FON: Is a directory\n");
}

// One run shows both that "-" reads standard input, with "-" as the name in the heading, and that
// the size limit is reported for the other operand without spoiling the first table.
TEST_F(Show, StandardInputAndAFileTooLargeForADirectory) {
  // 32768 Qmodem records of zeros, more than record numbers reach.
  dir.write("BIG.FON", "");
  // truncate() needs an existing file, hence the empty write before it. It extends the file with
  // zeros to 32768 records of 118 bytes, one record above the limit of 32767, without the test
  // having to write 3866624 bytes.
  ASSERT_EQ(truncate(dir.path("BIG.FON").c_str(), 32768 * 118), 0);
  RunSettings settings;
  settings.arguments = {"--show", "-", "BIG.FON"};
  settings.errorsApart = true;
  settings.input = exampleQmodem();
  const RunResult r = runDirvex(dir.path(), settings);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.output, "==> - <==\n" + kExampleQmodemTable + "\n==> BIG.FON <==\n");
  EXPECT_EQ(r.errors, "dirvex: BIG.FON: more than 32767 records: not a dialing directory\n");
}

// Writes to /dev/full fail with ENOSPC. The file is named twice, yet exactly one message is
// expected: once output fails, the run ends with status 2 and does not report again for the second
// operand. The script sends standard error to a file in the test directory, where file() picks it
// up.
TEST_F(Show, AStandardOutputThatTakesNothingStopsTheListing) {
  writeQmodem(exampleQmodem());
  const RunResult r = runDirvex(
      dir.path(), {.shellScript = R"("$DIRVEX" --show QMODEM.FON QMODEM.FON >/dev/full 2>errors)"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(file("errors"), "dirvex: cannot write to standard output: No space left on device\n");
}

TEST_F(Show, AReaderThatGoesEndsTheListingAsItEndsGnuTools) {
  // The largest directory, far more table than a pipe holds. With SIGPIPE
  // at its default action the listing ends by it, without a word; a caller
  // that ignores SIGPIPE gets the failure told.
  std::string big;
  for (int i = 0; i < 32767; ++i) big += QmodemRecord("Board").bytes();
  dir.write("BIG.FON", big);
  const struct {
    const char* signalAction;
    const char* status;
    const char* errors;
  } rows[] = {
      {"--default-signal=PIPE", "141", ""},
      {"--ignore-signal=PIPE", "2", "dirvex: cannot write to standard output: Broken pipe\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.signalAction);
    const RunResult r = runDirvex(
        dir.path(), {.shellScript = std::string("env ") + row.signalAction +
                                    R"( "$DIRVEX" --show BIG.FON 2>errors | head -1 >first;)"
                                    R"( echo "${PIPESTATUS[0]}" >status)"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(file("first").substr(0, 8), "Record  ");
    EXPECT_EQ(file("status"), std::string(row.status) + "\n");
    EXPECT_EQ(file("errors"), row.errors);
  }
}

TEST_F(Show, AccessRefused) {
  writeQmodem(exampleQmodem());
  chmod(dir.path("QMODEM.FON").c_str(), 0);
  RunSettings settings;
  settings.arguments = {"--show"};
  settings.errorsApart = true;
  // Root passes over permission bits, so under a root test run the mode 0 alone would not make the
  // open fail.
  settings.unprivileged = true;
  const RunResult r = runDirvex(dir.path(), settings);
  // Gives the owner access again before the results are checked, so the file does not stay
  // unreadable after the test.
  chmod(dir.path("QMODEM.FON").c_str(), 0644);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors, "dirvex: QMODEM.FON: Permission denied\n");
}

TEST_F(Show, AnAmbiguousFileWithAndWithoutFormat) {
  // 250 bytes: a PMcomm entry with an empty name and a short phone number,
  // whose bytes fit as Qmodem records too, its closing record and 6 bytes.
  const std::string bytes =
      PmcommRecord("").phone("12").bytes() + closingRecord() + "\0\0\0\0\0\0"s;
  writeQmodem(bytes, "BOTH.FON");
  writeQmodem(std::string(250, '\xFF'), "NEITHER.FON");
  RunResult r = show({"--show", "BOTH.FON", "NEITHER.FON"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.output, "==> BOTH.FON <==\n\n==> NEITHER.FON <==\n");
  EXPECT_EQ(r.errors,
            "dirvex: BOTH.FON: could be a Qmodem or a PMcomm directory; tell which with "
            "--format=qmodem or --format=pmcomm\n"
            "dirvex: NEITHER.FON: neither a Qmodem nor a PMcomm directory by its length and "
            "content; --format=qmodem or --format=pmcomm shows it as one\n");

  r = show({"--show", "--format=pmcomm", "BOTH.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output,
            "Record  Name  Phone  Baud  Data  Parity  Stop  Script  Protocol  Date  Carried\n"
            "     1        12     2400  8     NONE    1                  231  -           0\n"
            "PMcomm directory: 1 entry shown, 0 records behind the closing record, 6 bytes "
            "behind the last whole record.\n");
  r = show({"--show", "--format", "qmodem", "BOTH.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output,
            "Record  Name  Phone  Baud  Data  Parity  Stop  Script  Protocol  Date  Mark  Carried  "
            "Companion  Password\n"
            "Qmodem directory: 0 entries shown, 2 empty records, 14 bytes behind the last whole "
            "record.\n");
}

TEST_F(Show, RecordsBehindTheClosingRecordAndControlBytesInNames) {
  // An Overwrite of a longer file: one new entry, the closing record, and
  // the two older entries behind it.
  const std::string bytes = PmcommRecord("New\x1B]0;x\x07").bytes() + closingRecord() +
                            PmcommRecord("Old \xC3\xA9t\xE9").bytes() +
                            PmcommRecord("Back\\slash").bytes();
  writeQmodem(bytes, "PMCOMM.FON");
  const RunResult r = show({"--show", "--encoding=raw", "PMCOMM.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output,
            "Record  Name               Phone     Baud  Data  Parity  Stop  Script  Protocol  "
            "Date  Carried\n"
            "     1  New\\x1B]0;x\\x07    555-0100  2400  8     NONE    1                  231  "
            "-           0\n"
            "Behind the closing record (these records count for nothing):\n"
            "     3  Old \\xC3\\xA9t\\xE9  555-0100  2400  8     NONE    1                  231  "
            "-           0\n"
            "     4  Back\\\\slash        555-0100  2400  8     NONE    1                  231  "
            "-           0\n"
            "PMcomm directory: 1 entry shown, 2 records behind the closing record.\n");
}

TEST_F(Show, CommandLinesRefused) {
  writeQmodem(exampleQmodem());
  const struct {
    std::vector<std::string> arguments;
    std::string firstLine;
  } rows[] = {
      {{"--show", "-l"}, "dirvex: option '-l' cannot be combined with --show\n"},
      {{"--overwrite", "--show"}, "dirvex: option '--overwrite' cannot be combined with --show\n"},
      {{"--show", "-q", "QMODEM.FON"}, "dirvex: option '-q' cannot be combined with --show\n"},
      {{"--csv", "QMODEM.FON"}, "dirvex: option '--csv' is for --show or --dry-run only\n"},
      {{"--format=qmodem"}, "dirvex: option '--format' is for --show only\n"},
      {{"--json"}, "dirvex: option '--json' is for --show or --dry-run only\n"},
      {{"--fields=name"}, "dirvex: option '--fields' is for --show only\n"},
      {{"--show", "--encoding=klingon"},
       "dirvex: invalid argument 'klingon' for '--encoding'\nValid arguments are 'raw' and the "
       "code pages that 'iconv -l' lists, such as 'cp437' and 'cp850'\n"},
      {{"--show", "--fields=name,,phone"},
       "dirvex: invalid argument 'name,,phone' for '--fields'\nValid arguments are column names "
       "separated by commas (Record, Name, Phone, Baud, Data, Parity, Stop, Script, Protocol, "
       "Date, Mark, Carried, Companion, Password, Behind, or 'all')\n"},
      {{"--show", "--format=dos"},
       "dirvex: invalid argument 'dos' for '--format'\nValid arguments are:\n  - 'qmodem'\n  - "
       "'pmcomm'\n"},
      {{"--show", "--format=\x1B[2J\x9B"},
       "dirvex: invalid argument ''$'\\033''[2J'$'\\233' for '--format'\nValid arguments are:\n  - "
       "'qmodem'\n  - 'pmcomm'\n"},
  };
  for (const auto& row : rows) {
    const RunResult r = show(row.arguments);
    EXPECT_EQ(r.exitStatus, 2) << row.firstLine;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, row.firstLine + "Try 'dirvex --help' for more information.\n");
  }
  EXPECT_EQ(dir.names(), std::set<std::string>{"QMODEM.FON"});
}

// Runs python3 on `script` with the listing in the file `input`; its
// standard output.
std::string python(TempDir& dir, const std::string& script, const std::string& input) {
  dir.write("read.py", script);
  dir.write("listing", input);
  const std::string command =
      "cd '" + dir.path() + "' && python3 read.py listing > read.out 2>&1; echo $? >> read.out";
  if (std::system(command.c_str()) != 0) return "could not run python3\n";
  std::ifstream in(dir.path("read.out"), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool havePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

TEST_F(Show, OneCsvOfThreeFilesReadBackByACsvParser) {
  if (!havePython()) GTEST_SKIP() << "python3 is not installed";
  writeQmodem(exampleQmodem());
  ASSERT_EQ(run("", {.arguments = {"-q", "-Lto", "QMODEM.FON", "PMCOMM.FON"}}).exitStatus, 0);
  // Texts that need quoting, a DOS letter, a control byte, and a record
  // behind the closing record.
  writeQmodem(PmcommRecord("Say \"hi\", Caf\x82").phone("1\r\n2").bytes() + closingRecord() +
                  PmcommRecord("=HYPERLINK(1)").bytes(),
              "OLD.FON");
  const RunResult r = show({"--show", "--csv", "PMCOMM.FON", "QMODEM.FON", "OLD.FON"});
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  // Strict UTF-8 and strict CSV: one row a line as Python sees it.
  const std::string rows = python(dir,
                                  "import csv,json,sys\n"
                                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                  "  for row in csv.reader(f, strict=True):\n"
                                  "    print(json.dumps(row))\n",
                                  r.output);
  EXPECT_EQ(
      rows,
      R"j(["File", "Format", "Record", "Name", "Phone", "Baud", "Data", "Parity", "Stop", "Script", "Protocol", "Date", "Mark", "Carried", "Companion", "Password", "Behind"])j"
      "\n"
      R"j(["PMCOMM.FON", "pmcomm", "1", "Harbor Lights BBS", "1-555-0142", "14400", "8", "NONE", "1", "HARBOR.CMD", "231", "1993-01-04", "", "0", "", "", "no"])j"
      "\n"
      R"j(["PMCOMM.FON", "pmcomm", "2", "The Copper Wire", "555-0187", "9600", "8", "NONE", "1", "", "4", "1992-07-19", "", "0", "", "", "no"])j"
      "\n"
      R"j(["PMCOMM.FON", "pmcomm", "3", "Midnight Express Nod", "1-555-0111", "2400", "7", "EVEN", "1", "LOGIN.CMD", "222", "1992-02-24", "", "0", "", "", "no"])j"
      "\n"
      R"j(["PMCOMM.FON", "pmcomm", "4", "University Library", "555-0123", "1200", "7", "EVEN", "1", "CMD", "1", "-", "", "0", "", "", "no"])j"
      "\n"
      R"j(["PMCOMM.FON", "pmcomm", "5", "OS/2 Support Line", "1-555-0199", "19200", "8", "NONE", "1", "", "711", "1993-02-05", "", "0", "", "", "no"])j"
      "\n"
      R"j(["QMODEM.FON", "qmodem", "1", "Harbor Lights BBS", "1-555-0142", "14400", "8", "N", "1", "HARBOR.SCR", "Z", "1993-01-04", "", "0", "1", "yes", ""])j"
      "\n"
      R"j(["QMODEM.FON", "qmodem", "2", "The Copper Wire", "555-0187", "9600", "8", "N", "1", "", "Y", "1992-07-19", "", "0", "2", "no", ""])j"
      "\n"
      R"j(["QMODEM.FON", "qmodem", "4", "Midnight Express Node 2", "1-555-0111", "2400", "7", "E", "1", "LOGIN.SCR", "K", "1992-02-24", "", "0", "3", "yes", ""])j"
      "\n"
      R"j(["QMODEM.FON", "qmodem", "5", "University Library", "555-0123", "1200", "7", "E", "1", "LIBRARY", "X", "-", "", "0", "4", "no", ""])j"
      "\n"
      R"j(["QMODEM.FON", "qmodem", "6", "OS/2 Support Line", "1-555-0199", "19200", "8", "N", "1", "", "A", "1993-02-05", "", "0", "5", "yes", ""])j"
      "\n"
      R"j(["OLD.FON", "pmcomm", "1", "Say \"hi\", Caf\u00e9", "1\r\n2", "2400", "8", "NONE", "1", "", "231", "-", "", "0", "", "", "no"])j"
      "\n"
      R"j(["OLD.FON", "pmcomm", "3", "=HYPERLINK(1)", "555-0100", "2400", "8", "NONE", "1", "", "231", "-", "", "0", "", "", "yes"])j"
      "\n0\n");
  // --encoding=raw keeps the bytes as they stand: no UTF-8 reader takes them.
  const RunResult raw = show({"--show", "--csv", "--encoding=raw", "OLD.FON"});
  EXPECT_NE(raw.output.find("Caf\x82\""), std::string::npos);
}

TEST_F(Show, JsonLinesReadBackByAJsonParser) {
  if (!havePython()) GTEST_SKIP() << "python3 is not installed";
  writeQmodem(exampleQmodem());
  writeQmodem(PmcommRecord("M\x81nchen \x1B[2J\"\\").bytes() + closingRecord() +
                  PmcommRecord("Old").bytes(),
              "OLD.FON");
  const std::string script =
      "import json,sys\n"
      "for line in open(sys.argv[1], encoding='utf-8', newline=''):\n"
      "  assert line.endswith('}\\n'), line\n"
      "  e = json.loads(line)\n"
      "  print(e['file'], e['format'], e['record'], json.dumps(e['name']), e['date'],\n"
      "        type(e.get('baud')).__name__, e.get('password'), e.get('behind'),\n"
      "        e.get('encoding'))\n";
  RunResult r = show({"--show", "--json", "QMODEM.FON", "OLD.FON"});
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(python(dir, script, r.output),
            "QMODEM.FON qmodem 1 \"Harbor Lights BBS\" 1993-01-04 int True None None\n"
            "QMODEM.FON qmodem 2 \"The Copper Wire\" 1992-07-19 int False None None\n"
            "QMODEM.FON qmodem 4 \"Midnight Express Node 2\" 1992-02-24 int True None None\n"
            "QMODEM.FON qmodem 5 \"University Library\" None int False None None\n"
            "QMODEM.FON qmodem 6 \"OS/2 Support Line\" 1993-02-05 int True None None\n"
            "OLD.FON pmcomm 1 \"M\\u00fcnchen \\u001b[2J\\\"\\\\\" None str None False None\n"
            "OLD.FON pmcomm 3 \"Old\" None str None True None\n"
            "0\n");
  r = show({"--show", "--json", "--encoding=raw", "OLD.FON"});
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(python(dir, script, r.output),
            "OLD.FON pmcomm 1 \"M\\u0081nchen \\u001b[2J\\\"\\\\\" None str None False raw\n"
            "OLD.FON pmcomm 3 \"Old\" None str None True raw\n"
            "0\n");
}

TEST_F(Show, FilesThatMustNotList) {
  // A password list whose length is a whole number of records of either
  // format, random bytes of record lengths, a text file.
  std::string list = "Name                        Password        Companion\r\n";
  while (list.size() < 236) list += "Harbor Lights BBS           seagull\r\n";
  std::string random;
  unsigned state = 29;
  while (random.size() < 1220) {
    state = state * 1103515245 + 12345;
    random += static_cast<char>(state >> 16);
  }
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"LIST236", list.substr(0, 236)},
      {"LIST244", list.substr(0, 236) + "seagull\n"},
      {"RANDOM1180", random.substr(0, 1180)},
      {"RANDOM1220", random},
      {"README",
       "Dirvex converts a Qmodem dialing directory into a PMcomm one.\n\n"
       "Run it as dirvex -lto QMODEM.FON PMCOMM.FON to convert, asking nothing;\n"
       "dirvex --show lists either format.\n"},
  };
  for (const auto& row : rows) {
    writeQmodem(row.bytes, row.name);
    const RunResult r = show({"--show", row.name});
    EXPECT_EQ(r.exitStatus, 2) << row.name;
    EXPECT_EQ(r.output, "") << row.name;
    EXPECT_EQ(r.errors, "dirvex: "s + row.name +
                            ": neither a Qmodem nor a PMcomm directory by its length and content; "
                            "--format=qmodem or --format=pmcomm shows it as one\n");
  }
  // An empty file is still an empty Qmodem directory.
  writeQmodem("", "EMPTY.FON");
  const RunResult r = show({"--show", "--fields=record", "EMPTY.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, "Record\nQmodem directory: 0 entries shown, 0 empty records.\n");
}

TEST_F(Show, FormatWinsAndTellsAFailedContentRule) {
  // A Qmodem entry with 4 bytes behind it: 122 bytes, read right by the
  // conversion; a PMcomm entry without its closing record, as a failed
  // run leaves it.
  writeQmodem(QmodemRecord("Node").bytes() + "\0\0\0\0"s, "SHORT.FON");
  writeQmodem(PmcommRecord("Cut").bytes(), "CUT.FON");
  const struct {
    const char* format;
    const char* file;
    std::string output;
  } rows[] = {
      {nullptr, "SHORT.FON", ""},
      {"qmodem", "SHORT.FON",
       "Record  Name\n     1  Node\nQmodem directory: 1 entry shown, 0 empty records, 4 bytes "
       "behind the last whole record.\n"},
      {"pmcomm", "SHORT.FON",
       "Record  Name\n     1  \\x04Node\nPMcomm directory: 1 entry shown, no closing record; "
       "listed as --format asks, though its content is not a PMcomm directory's.\n"},
      {nullptr, "CUT.FON", ""},
      {"pmcomm", "CUT.FON",
       "Record  Name\n     1  Cut\nPMcomm directory: 1 entry shown, no closing record; listed "
       "as --format asks, though its content is not a PMcomm directory's.\n"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> arguments = {"--show", "--fields=Record,NAME", row.file};
    if (row.format != nullptr) arguments.push_back("--format="s + row.format);
    const RunResult r = show(arguments);
    EXPECT_EQ(r.exitStatus, row.output.empty() ? 2 : 0) << row.file;
    EXPECT_EQ(r.output, row.output) << row.file;
  }
}

TEST_F(Show, AFifoIsWaitedForAndAnEndingSignalEndsTheWait) {
  writeQmodem(exampleQmodem());
  ASSERT_EQ(mkfifo(dir.path("FIFO.FON").c_str(), 0600), 0);
  RunResult r = runDirvex(dir.path(), {.shellScript = R"(
    ( sleep 0.3; cat QMODEM.FON > FIFO.FON ) &
    "$DIRVEX" --show FIFO.FON)"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, kExampleQmodemTable);
  r = runDirvex(dir.path(), {.shellScript = R"(
    "$DIRVEX" --show FIFO.FON & pid=$!
    sleep 0.3; kill -TERM $pid; wait $pid; echo "status $?")"});
  EXPECT_EQ(r.output, "status 143\n");
  // A stream that gives nothing is no directory.
  r = runDirvex(dir.path(), {.shellScript = R"(: | "$DIRVEX" --show - 2>&1; echo "status $?")"});
  EXPECT_EQ(r.output, "dirvex: -: no data\nstatus 2\n");
}

TEST_F(Show, ATerminalIsRefused) {
  PtyLaunch launch;
  launch.arguments = {"--show", "-"};
  PtySession session(dir.path(), 80, {}, {}, {}, false, launch);
  EXPECT_TRUE(session.waitFor("dirvex: -: is a terminal"));
  EXPECT_EQ(session.wait(), 2);
}

TEST_F(Show, TextsInTheirCodePageInTheTable) {
  writeQmodem(QmodemRecord("Caf\x82 M\x81nchen \x9B").bytes(), "DOS.FON");
  const struct {
    std::vector<std::string> options;
    const char* locale;
    std::string row;
  } rows[] = {
      {{}, "C.UTF-8", "     1  Caf\xC3\xA9 M\xC3\xBCnchen \xC2\xA2\n"},
      {{"--encoding=cp437"}, "C.UTF-8", "     1  Caf\xC3\xA9 M\xC3\xBCnchen \xC2\xA2\n"},
      {{"--encoding=CP850"}, "C.UTF-8", "     1  Caf\xC3\xA9 M\xC3\xBCnchen \xC3\xB8\n"},
      {{"--encoding=raw"}, "C.UTF-8", "     1  Caf\\x82 M\\x81nchen \\x9B\n"},
      {{}, "C", "     1  Caf\\x82 M\\x81nchen \\x9B\n"},
  };
  for (const auto& row : rows) {
    RunSettings settings;
    settings.arguments = {"--show", "--fields=record,name", "DOS.FON"};
    settings.arguments.insert(settings.arguments.end(), row.options.begin(), row.options.end());
    settings.environment = {"LC_ALL="s + row.locale};
    settings.errorsApart = true;
    const RunResult r = runDirvex(dir.path(), settings);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output,
              "Record  Name\n" + row.row + "Qmodem directory: 1 entry shown, 0 empty records.\n")
        << row.locale;
  }
}

TEST_F(Show, TheDefaultTableFitsATerminal) {
  writeQmodem(exampleQmodem());
  const struct {
    int columns;
    const char* locale;
    std::vector<std::string> lines;
  } rows[] = {
      // The example fits 80 columns; no entry has a mark, so no Mark column.
      {80,
       "C.UTF-8",
       {"Record  Name                     Phone        Baud  Date",
        "     1  Harbor Lights BBS        1-555-0142  14400  1993-01-04",
        "     2  The Copper Wire          555-0187     9600  1992-07-19",
        "     4  Midnight Express Node 2  1-555-0111   2400  1992-02-24",
        "     5  University Library       555-0123     1200  -",
        "     6  OS/2 Support Line        1-555-0199  19200  1993-02-05",
        "Qmodem directory: 5 entries shown, 1 empty record."}},
      {50,
       "C.UTF-8",
       {"Record  Name         Phone        Baud  Date",
        "     1  Harbor Lig\xE2\x80\xA6  1-555-0142  14400  1993-01-04",
        "     2  The Copper\xE2\x80\xA6  555-0187     9600  1992-07-19",
        "     4  Midnight E\xE2\x80\xA6  1-555-0111   2400  1992-02-24",
        "     5  University\xE2\x80\xA6  555-0123     1200  -",
        "     6  OS/2 Suppo\xE2\x80\xA6  1-555-0199  19200  1993-02-05",
        "Qmodem directory: 5 entries shown, 1 empty record."}},
      {50,
       "C",
       {"Record  Name         Phone        Baud  Date",
        "     1  Harbor L...  1-555-0142  14400  1993-01-04",
        "     2  The Copp...  555-0187     9600  1992-07-19",
        "     4  Midnight...  1-555-0111   2400  1992-02-24",
        "     5  Universi...  555-0123     1200  -",
        "     6  OS/2 Sup...  1-555-0199  19200  1993-02-05",
        "Qmodem directory: 5 entries shown, 1 empty record."}},
  };
  for (const auto& row : rows) {
    PtyLaunch launch;
    launch.arguments = {"--show", "QMODEM.FON"};
    PtySession session(dir.path(), row.columns, {}, {}, {"LC_ALL="s + row.locale}, false, launch);
    EXPECT_EQ(session.wait(), 0);
    std::string expected;
    for (const std::string& line : row.lines) expected += line + "\r\n";
    EXPECT_EQ(session.screen(), expected) << row.columns << " columns, " << row.locale;
  }
}

// The test above expects raw bytes in CSV that does not go to a terminal. Here standard output is
// a pseudo-terminal, and the name's ESC has to arrive as the four characters \x1B, or it would
// clear the screen.
TEST_F(Show, CsvToATerminalIsEscaped) {
  writeQmodem(PmcommRecord("Esc\x1B[2J").bytes() + closingRecord(), "PMCOMM.FON");
  PtyLaunch launch;
  launch.arguments = {"--show", "--csv", "PMCOMM.FON"};
  PtySession session(dir.path(), 80, {}, {}, {}, false, launch);
  EXPECT_TRUE(session.waitFor("1,Esc\\x1B[2J,555-0100,"));
  EXPECT_EQ(session.wait(), 0);
  // Looked at after the program has ended, so that the search covers the whole output and not just
  // the row waited for.
  EXPECT_EQ(session.screen().find('\x1B'), std::string::npos);
}

}  // namespace
}  // namespace dirvex::testing
