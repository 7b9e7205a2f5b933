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

namespace dirvex::testing {
namespace {

using namespace std::string_literals;

std::string exampleQmodem() {
  std::ifstream in(std::string(DIRVEX_SOURCE_DIR) + "/examples/QMODEM.FON", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The example directory's entries, as the README shows them.
const std::string kExampleQmodemTable =
    "Record  Name                     Phone        Baud  Data  Parity  Stop  Script      "
    "Protocol  Date        Companion  Password\n"
    "     1  Harbor Lights BBS        1-555-0142  14400     8  N          1  HARBOR.SCR  "
    "Z         1993-01-04          1  yes\n"
    "     2  The Copper Wire          555-0187     9600     8  N          1              "
    "Y         1992-07-19          2  no\n"
    "     4  Midnight Express Node 2  1-555-0111   2400     7  E          1  LOGIN.SCR   "
    "K         1992-02-24          3  yes\n"
    "     5  University Library       555-0123     1200     7  E          1  LIBRARY     "
    "X         1900-01-02          4  no\n"
    "     6  OS/2 Support Line        1-555-0199  19200     8  N          1              "
    "A         1993-02-05          5  yes\n"
    "Qmodem directory: 5 entries shown, 1 empty record.\n";

const std::string kExamplePmcommTable =
    "Record  Name                  Phone       Baud   Parity  Data  Stop  Script      Protocol  "
    "Date        Carried\n"
    "     1  Harbor Lights BBS     1-555-0142  14400  NONE    8     1     HARBOR.CMD       231  "
    "1993-01-04        0\n"
    "     2  The Copper Wire       555-0187    9600   NONE    8     1                        4  "
    "1992-07-19        0\n"
    "     3  Midnight Express Nod  1-555-0111  2400   EVEN    7     1     LOGIN.CMD        222  "
    "1992-02-24        0\n"
    "     4  University Library    555-0123    1200   EVEN    7     1     CMD                1  "
    "-                 0\n"
    "     5  OS/2 Support Line     1-555-0199  19200  NONE    8     1                      711  "
    "1993-02-05        0\n"
    "PMcomm directory: 5 entries shown, 0 records behind the closing record.\n";

class Show : public ProgramTest {
 protected:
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
  const std::set<std::string> before = dir.names();

  RunResult r = show({"--show"});  // QMODEM.FON by default
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, kExampleQmodemTable);
  EXPECT_EQ(r.errors, "");

  r = show({"--show", "PMCOMM.FON", "QMODEM.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, "==> PMCOMM.FON <==\n" + kExamplePmcommTable + "\n==> QMODEM.FON <==\n" +
                          kExampleQmodemTable);
  EXPECT_EQ(dir.names(), before);
}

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

TEST_F(Show, StandardInputAndAFileTooLargeForADirectory) {
  // 32768 Qmodem records of zeros, more than record numbers reach.
  dir.write("BIG.FON", "");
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

TEST_F(Show, AStandardOutputThatTakesNothingStopsTheListing) {
  writeQmodem(exampleQmodem());
  const RunResult r = runDirvex(
      dir.path(), {.shellScript = R"("$DIRVEX" --show QMODEM.FON QMODEM.FON >/dev/full 2>errors)"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(file("errors"), "dirvex: cannot write to standard output: No space left on device\n");
}

TEST_F(Show, AccessRefused) {
  writeQmodem(exampleQmodem());
  chmod(dir.path("QMODEM.FON").c_str(), 0);
  RunSettings settings;
  settings.arguments = {"--show"};
  settings.errorsApart = true;
  settings.unprivileged = true;
  const RunResult r = runDirvex(dir.path(), settings);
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
            "Record  Name  Phone  Baud  Parity  Data  Stop  Script  Protocol  Date  Carried\n"
            "     1        12     2400  NONE    8     1                  231  -           0\n"
            "PMcomm directory: 1 entry shown, 0 records behind the closing record, 6 bytes "
            "behind the last whole record.\n");
  r = show({"--show", "--format", "qmodem", "BOTH.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output,
            "Record  Name  Phone  Baud  Data  Parity  Stop  Script  Protocol  Date  Companion  "
            "Password\n"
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
  const RunResult r = show({"--show", "PMCOMM.FON"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output,
            "Record  Name               Phone     Baud  Parity  Data  Stop  Script  Protocol  "
            "Date  Carried\n"
            "     1  New\\x1B]0;x\\x07    555-0100  2400  NONE    8     1                  231  "
            "-           0\n"
            "Behind the closing record (these records count for nothing):\n"
            "     3  Old \\xC3\\xA9t\\xE9  555-0100  2400  NONE    8     1                  231  "
            "-           0\n"
            "     4  Back\\\\slash        555-0100  2400  NONE    8     1                  231  "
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
      {{"--show", "--format=dos"},
       "dirvex: invalid argument 'dos' for '--format'\nValid arguments are:\n  - 'qmodem'\n  - "
       "'pmcomm'\n"},
      {{"--show", "--format=\x1B[2J\x9B"},
       "dirvex: invalid argument '\\x1B[2J\\x9B' for '--format'\nValid arguments are:\n  - "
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

TEST_F(Show, CsvReadBackByACsvParser) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is not installed";
  // Names that need quoting, and bytes that stand as they are.
  const std::string bytes = PmcommRecord("Say \"hi\", \x01 \xE9").phone("1\r\n2").bytes() +
                            closingRecord() + PmcommRecord("Old,one").bytes();
  writeQmodem(bytes, "PMCOMM.FON");
  RunResult r = show({"--show", "--csv", "PMCOMM.FON"});
  ASSERT_EQ(r.exitStatus, 0);
  dir.write("listing.csv", r.output);
  // Every field of every row, its bytes in hexadecimal, one row a line.
  const std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
      "  for row in csv.reader(f, strict=True):\n"
      "    print(' '.join(x.encode('latin-1').hex() or '-' for x in row))\n";
  dir.write("read.py", script);
  const std::string command = "cd '" + dir.path() + "' && python3 read.py listing.csv > fields";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto hex = [](std::string_view text) {
    std::string out;
    char two[3];
    for (char c : text) {
      std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += two;
    }
    return out.empty() ? "-"s : out;
  };
  auto line = [&](std::initializer_list<std::string_view> fields) {
    std::string out;
    for (std::string_view f : fields) out += (out.empty() ? "" : " ") + hex(f);
    return out + "\n";
  };
  EXPECT_EQ(file("fields"), line({"Record", "Name", "Phone", "Baud", "Parity", "Data", "Stop",
                                  "Script", "Protocol", "Date", "Carried", "Behind"}) +
                                line({"1", "Say \"hi\", \x01 \xE9", "1\r\n2", "2400", "NONE", "8",
                                      "1", "", "231", "-", "0", "no"}) +
                                line({"3", "Old,one", "555-0100", "2400", "NONE", "8", "1", "",
                                      "231", "-", "0", "yes"}));
}

TEST_F(Show, CsvToATerminalIsEscaped) {
  writeQmodem(PmcommRecord("Esc\x1B[2J").bytes() + closingRecord(), "PMCOMM.FON");
  PtyLaunch launch;
  launch.arguments = {"--show", "--csv", "PMCOMM.FON"};
  PtySession session(dir.path(), 80, {}, {}, {}, false, launch);
  EXPECT_TRUE(session.waitFor("1,Esc\\x1B[2J,555-0100,"));
  EXPECT_EQ(session.wait(), 0);
  EXPECT_EQ(session.screen().find('\x1B'), std::string::npos);
}

}  // namespace
}  // namespace dirvex::testing
