// Whole runs that a slip would have cost a directory: a PMcomm directory
// named as the Qmodem file, a Qmodem directory named as the PMcomm file
// (swapped operands, one answer a line), an empty stream; the companion
// names a Qmodem path gives; and what an Overflow names.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/program_test.h"

namespace dirvex::testing {
namespace {

const std::string kOldList = "an old list\r\n";

// Three records, one empty: companion numbers 4242 and -77.
std::string qmodemBytes() {
  return qmodemFile({QmodemRecord("Harbor").password("pw").companion(4242), QmodemRecord::empty(),
                     QmodemRecord("Copper").companion(-77)});
}
// What the conversion of qmodemBytes() writes, script names blank.
std::string pmcommBytes() {
  return PmcommRecord("Harbor").bytes() + PmcommRecord("Copper").bytes() + closingRecord();
}

// `records` written over `old` from its first byte on: what an Overwrite of
// `old` leaves.
std::string over(const std::string& old, const std::string& records) {
  return records + (old.size() > records.size() ? old.substr(records.size()) : "");
}

class Slips : public ProgramTest {
 protected:
  RunResult runWith(std::vector<std::string> arguments) {
    return runDirvex(dir.path(), {.arguments = std::move(arguments), .errorsApart = true});
  }
  RunResult shell(const std::string& script) {
    return runDirvex(dir.path(), {.errorsApart = true, .shellScript = script});
  }
  void remove(const std::string& name) { std::filesystem::remove(dir.path(name)); }
};

const std::string kPmcommAsQmodem = ": holds a PMcomm directory, not a Qmodem one\n";
const std::string kQmodemAsPmcomm =
    ": holds a Qmodem directory; refusing to write PMcomm records over it\n";

TEST_F(Slips, NeitherDirectoryIsTakenForTheOther) {
  struct Row {
    const char* what;
    std::string script;        // run in the directory, Q.FON and Q2.FON Qmodem, P.FON PMcomm
    std::string errors;        // empty: the run completes
    const char* written = "";  // the file a completed run writes
  };
  const Row rows[] = {
      {"in order", R"("$DIRVEX" -qlbo Q.FON P.FON)", "", "P.FON"},
      {"swapped", R"("$DIRVEX" -qlbo P.FON Q.FON)", "dirvex: P.FON" + kPmcommAsQmodem + kNotFound},
      {"swapped, appending", R"("$DIRVEX" -qLba P.FON Q.FON)",
       "dirvex: P.FON" + kPmcommAsQmodem + kNotFound},
      {"swapped, into a new file", R"("$DIRVEX" -qlbo P.FON NEW.FON)",
       "dirvex: P.FON" + kPmcommAsQmodem + kNotFound},
      // More records than a Qmodem directory may hold: the slip is told.
      {"a PMcomm directory of 32767 records", R"("$DIRVEX" -qLbo BIG.FON NEW.FON)",
       "dirvex: BIG.FON" + kPmcommAsQmodem + kNotFound},
      {"a PMcomm directory from a pipe", R"(cat P.FON | "$DIRVEX" -qlbo - NEW.FON)",
       "dirvex: -" + kPmcommAsQmodem + kNotFound},
      {"one entry and its closing record from a pipe",
       R"({ head -c 122 P.FON; tail -c 122 P.FON; } | "$DIRVEX" -qlbo - NEW.FON)",
       "dirvex: -" + kPmcommAsQmodem + kNotFound},
      {"a Qmodem directory as the PMcomm file", R"("$DIRVEX" -qlbo Q.FON Q2.FON)",
       "dirvex: Q2.FON" + kQmodemAsPmcomm + kConflict},
      {"a Qmodem directory as the PMcomm file, appending", R"("$DIRVEX" -qLba Q.FON Q2.FON)",
       "dirvex: Q2.FON" + kQmodemAsPmcomm + kConflict},
      {"swapped, --force", R"("$DIRVEX" --force -qLbo P.FON Q.FON)", "", "Q.FON"},
      {"a Qmodem directory as the PMcomm file, --force", R"("$DIRVEX" -qlbo Q.FON Q2.FON --force)",
       "", "Q2.FON"},
  };
  std::string big;
  for (int i = 0; i < 32766; ++i) big += PmcommRecord("Entry").bytes();
  dir.write("BIG.FON", big + closingRecord());
  // What --force writes over a file: the records of the same run into a new
  // file from record 1 on, the old bytes behind them.
  dir.write("P.FON", pmcommBytes());
  ASSERT_EQ(shell(R"("$DIRVEX" --force -qLbo P.FON FORCED.FON)").exitStatus, 0);
  const std::string forced = file("FORCED.FON");
  const std::map<std::string, std::string> completed = {
      {"P.FON", pmcommBytes()},
      {"Q.FON", over(qmodemBytes(), forced)},
      {"Q2.FON", over(qmodemBytes(), pmcommBytes())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::map<std::string, std::string> files = {{"Q.FON", qmodemBytes()},
                                                {"Q2.FON", qmodemBytes()},
                                                {"P.FON", pmcommBytes()},
                                                {"PASWORDS.LST", kOldList}};
    for (const auto& [name, bytes] : files) dir.write(name, bytes, 0600);
    remove("NEW.FON");
    const RunResult r = shell(row.script);
    EXPECT_EQ(r.errors, row.errors);
    EXPECT_EQ(r.output, "");
    if (!row.errors.empty()) {
      EXPECT_EQ(r.exitStatus, 1);
    } else {
      EXPECT_EQ(r.exitStatus, 0);
      files[row.written] = completed.at(row.written);
      if (row.script.find("-ql") != std::string::npos) files["PASWORDS.LST"] = file("PASWORDS.LST");
    }
    for (const auto& [name, bytes] : files) EXPECT_EQ(file(name), bytes) << name;
    EXPECT_FALSE(dir.exists("NEW.FON"));
  }
}

// In the dialogue too. Keys one a line: the line end behind "o" is an
// empty reply, which keeps QMODEM.FON, and the next line names the PMcomm
// file.
TEST_F(Slips, TheDialogueRefusesBothSlipsBeforeAnythingIsWritten) {
  writeQmodem(qmodemBytes());
  writeQmodem(qmodemBytes(), "Q2.FON");
  writeQmodem(pmcommBytes(), "P.FON");
  struct Row {
    std::string input;
    std::string tail;
  };
  const Row rows[] = {
      {"n\nt\no\nQ2.FON\nP.FON\n", "Creating Q2.FON from QMODEM.FON...\r\n\r\n" + kConflict},
      {"y\nt\no\nQ2.FON\nP.FON\n", "Creating Q2.FON from QMODEM.FON...\r\n\r\n" + kConflict},
      {answers("ybo", "P.FON", "NEW.FON"), "Creating NEW.FON from P.FON...\r\n\r\n" + kNotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    const RunResult r = run(row.input);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(r.output.ends_with(row.tail)) << r.output;
    EXPECT_FALSE(dir.exists("PASWORDS.LST"));
    EXPECT_FALSE(dir.exists("NEW.FON"));
  }
}

// The rule refuses only what holds a Qmodem directory and no PMcomm one:
// sizes about one record, files of random bytes, and the PMcomm files this
// program writes, also cut short as a failed run leaves them, which an
// Append must still take.
TEST_F(Slips, APmcommFileIsRefusedOnlyWhenItHoldsAQmodemDirectory) {
  writeQmodem(qmodemFile({QmodemRecord("New One")}));
  const std::string newEntry = PmcommRecord("New One").bytes();
  const std::string record = QmodemRecord("Kept").bytes();
  const std::string unused = QmodemRecord("Unused").nameLengthByte(0).bytes();
  struct Row {
    std::string what;
    std::string bytes;
    bool refused;
    std::optional<std::string> appended = {};  // what an Append leaves
  };
  std::vector<Row> rows = {
      {"0 bytes", "", false, newEntry + closingRecord()},
      {"117 zero bytes", std::string(117, '\0'), false},
      {"117 bytes of a Qmodem record", record.substr(0, 117), false},
      {"118 zero bytes", std::string(118, '\0'), false},
      {"one Qmodem record", record, true},
      {"122 bytes: the closing record", closingRecord(), false, newEntry + closingRecord()},
      {"236 zero bytes", std::string(236, '\0'), false},
      {"236 bytes: an unused record and one in use", unused + record, true},
      {"236 bytes: two unused records", unused + unused, false},
      {"32767 zero records", std::string(32767 * 122, '\0'), false},
      {"32767 Qmodem records", std::string(32767 * 118, '\x01'), true},
  };
  // PMcomm directories this program wrote, whole and cut short. A name
  // that begins with a byte below 28 and a short phone number make a first
  // record that fits the Qmodem rule.
  const std::string names[] = {std::string(1, '\x01'), "", "Harbor", "a b", std::string(27, 'z')};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    std::vector<QmodemRecord> records;
    for (std::size_t j = 0; j <= i; ++j) records.push_back(QmodemRecord(names[j]).phone("1"));
    std::string qmodem;
    for (const QmodemRecord& r : records) qmodem += r.bytes();
    dir.write("W.QMO", qmodem);
    remove("W.FON");
    ASSERT_EQ(runWith({"-qLto", "W.QMO", "W.FON"}).exitStatus, 0);
    const std::string written = file("W.FON");
    const std::string entries = written.substr(0, written.size() - 122);
    rows.push_back({"written, " + std::to_string(i + 1) + " entries", written, false,
                    entries + newEntry + closingRecord()});
    rows.push_back({"written, its closing record cut off", entries, false,
                    entries + newEntry + closingRecord()});
    rows.push_back({"written, cut in its last record", entries.substr(0, entries.size() - 61),
                    false, entries.substr(0, entries.size() - 122) + newEntry + closingRecord()});
  }
  std::mt19937 random(27);
  for (int records = 1; records <= 6; ++records) {
    for (const int size : {118, 122}) {
      std::string bytes(static_cast<std::size_t>(records * size), '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      rows.push_back(
          {"random, " + std::to_string(records) + " x " + std::to_string(size), bytes, false});
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    dir.write("P.FON", row.bytes);
    dir.write("PASWORDS.LST", kOldList, 0600);
    const RunResult r = runWith({"-qlba", "QMODEM.FON", "P.FON"});
    if (row.refused) {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.errors, "dirvex: P.FON" + kQmodemAsPmcomm + kConflict);
      EXPECT_EQ(file("P.FON"), row.bytes);
      EXPECT_EQ(file("PASWORDS.LST"), kOldList);
    } else {
      EXPECT_EQ(r.exitStatus, 0) << r.errors;
      if (row.appended) {
        EXPECT_EQ(file("P.FON"), *row.appended);
      }
    }
  }
}

TEST_F(Slips, AStreamThatDeliversNothingIsNoDirectory) {
  dir.write("EMPTY.FON", "");
  struct Row {
    std::string script;
    std::string name;  // the Qmodem file's; empty: the run completes
  };
  const Row rows[] = {
      {R"(true | "$DIRVEX" -qlto - PMCOMM.FON)", "-"},
      {R"(zcat MISSING.gz 2>/dev/null | "$DIRVEX" -qlto - PMCOMM.FON)", "-"},
      {R"("$DIRVEX" -qlto /dev/null PMCOMM.FON)", "/dev/null"},
      {R"(mkfifo f && { : >f & } && "$DIRVEX" -qlto f PMCOMM.FON)", "f"},
      // An empty regular file is an empty directory, as standard input too.
      {R"("$DIRVEX" -qlto - PMCOMM.FON <EMPTY.FON)", ""},
      {R"("$DIRVEX" -qlto EMPTY.FON PMCOMM.FON)", ""},
  };
  const std::string old = pmcommBytes();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    dir.write("PMCOMM.FON", old);
    dir.write("PASWORDS.LST", kOldList, 0600);
    remove("f");
    const RunResult r = shell(row.script);
    EXPECT_EQ(r.output, "");
    if (row.name.empty()) {
      EXPECT_EQ(r.exitStatus, 0) << r.errors;
      EXPECT_EQ(file("PMCOMM.FON"), closingRecord() + old.substr(122));
      EXPECT_EQ(file("PASWORDS.LST"),
                listHeader(row.script.find("- ") != std::string::npos ? "-" : "EMPTY.FON"));
    } else {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.errors, "dirvex: " + row.name + ": no data\n" + kNotFound);
      EXPECT_EQ(file("PMCOMM.FON"), old);
      EXPECT_EQ(file("PASWORDS.LST"), kOldList);
    }
  }
  remove("PMCOMM.FON");
  EXPECT_EQ(shell(R"(true | "$DIRVEX" -qLto - PMCOMM.FON)").exitStatus, 1);
  EXPECT_FALSE(dir.exists("PMCOMM.FON")) << "refused before it is created";
}

// The names of the companion files a run opens, as strace shows them: the
// Qmodem path's folder kept, its last component cut behind its first
// period; none at all for a directory read from a stream.
TEST_F(Slips, CompanionNamesComeFromTheFilesOwnName) {
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  dir.makeDirectory("d.d");
  for (const char* name :
       {"QMODEM.FON", "QMODEM", "d.d/QMODEM.FON", "d.d/QMODEM.FON.bak", "d.d/QMODEM"}) {
    writeQmodem(qmodemBytes(), name);
  }
  dir.write("d.d/QMODEM.4242", "");
  dir.write("4242", "");  // a stray file: a companion only of "QMODEM"
  const std::string here = dir.path();
  const std::string up = "../" + std::filesystem::path(here).filename().string();
  struct Row {
    std::string spec;
    std::string base;  // of the names probed; "<none>": nothing is probed
    std::string input = "";
    bool found = false;  // the first entry's companion file exists
    std::string pipe = "";
  };
  const Row rows[] = {
      {"QMODEM.FON", "QMODEM."},
      {"./QMODEM.FON", "./QMODEM."},
      {"d.d/QMODEM.FON", "d.d/QMODEM.", "", true},
      {here + "/d.d/QMODEM.FON", here + "/d.d/QMODEM.", "", true},
      {up + "/d.d/QMODEM.FON", up + "/d.d/QMODEM.", "", true},
      {"d.d/QMODEM.FON.bak", "d.d/QMODEM.", "", true},
      {"d.d/QMODEM", "d.d/"},
      {"QMODEM", "", "", true},
      {"-", "<none>", "<QMODEM.FON"},
      {"/dev/stdin", "<none>", "", false, "cat QMODEM.FON | "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.spec);
    remove("PASWORDS.LST");
    remove("trace");
    // Leak checking cannot run under strace.
    const RunResult r = shell(row.pipe +
                              "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                              "strace -qq -o trace -s 4096 -e trace=%file \"$DIRVEX\" -qlbo '" +
                              row.spec + "' OUT.FON " + row.input);
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    std::vector<std::string> probed;
    std::istringstream trace(file("trace"));
    for (std::string line; std::getline(trace, line);) {
      const std::size_t open = line.find('"');
      const std::string name = line.substr(open + 1, line.find('"', open + 1) - open - 1);
      if (name.ends_with("4242") || name.ends_with("-77")) probed.push_back(name);
    }
    const std::vector<std::string> expected =
        row.base == "<none>" ? std::vector<std::string>{}
                             : std::vector<std::string>{row.base + "4242", row.base + "-77"};
    EXPECT_EQ(probed, expected);
    std::string list = listHeader(row.spec) + "Harbor........................pw";
    list += row.found ? std::string(15, ' ') + row.base + "4242\r\n" : "\r\n";
    EXPECT_EQ(file("PASWORDS.LST"), list);
  }
}

TEST_F(Slips, AnOverflowNamesTheFileThatHoldsTheRecords) {
  const std::string report = "\r\nOverflow in line 1 of module DIRVEX   at address 1101:0020\r\n";
  std::string entries;
  for (int i = 0; i < 32766; ++i) entries += PmcommRecord("R").bytes();
  const std::string one = qmodemFile({QmodemRecord("One")});
  const std::string three = qmodemFile({QmodemRecord("1"), QmodemRecord("2"), QmodemRecord("3")});
  struct Row {
    std::string qmodem;
    std::string pmcomm;  // "<none>": no such file
    std::string keys;
    std::string errors;
  };
  const Row rows[] = {
      {std::string(32767 * 118, '\x01'), "<none>", "-qLbo",
       "dirvex: Q.FON: holds 32767 entries; at most 32766 fit beside the closing record\n"},
      {std::string(32767 * 118, '\x01'), "", "-qLba",
       "dirvex: Q.FON: holds 32767 entries; at most 32766 fit beside the closing record\n"},
      {one, entries + closingRecord(), "-qLba",
       "dirvex: P.FON: holds 32766 records; 2 more would pass record 32767\n"},
      {three, entries.substr(122) + closingRecord(), "-qLba",
       "dirvex: P.FON: holds 32765 records; 4 more would pass record 32767\n"},
      {one, std::string(32800 * 122, 'r'), "-qLba",
       "dirvex: P.FON: holds 32800 records; 2 more would pass record 32767\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errors);
    writeQmodem(row.qmodem, "Q.FON");
    remove("P.FON");
    if (row.pmcomm != "<none>") dir.write("P.FON", row.pmcomm);
    const RunResult r = runWith({row.keys, "Q.FON", "P.FON"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.errors, row.errors + report);
    EXPECT_EQ(file("P.FON"), row.pmcomm == "<none>" ? "<missing>" : row.pmcomm);
  }
}

}  // namespace
}  // namespace dirvex::testing
