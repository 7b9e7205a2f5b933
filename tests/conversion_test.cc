// Whole runs of the converter: which records land where in the PMcomm file,
// what survives of an older file, and the summary.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "support/program_test.h"

namespace dirvex::testing {
namespace {

class Conversion : public ProgramTest {
 protected:
  // Three entries with an empty one between them and a partial trailing
  // record, which is not an entry.
  void writeThreeEntries() {
    writeQmodem(qmodemFile({a, QmodemRecord::empty(), b, QmodemRecord::empty(), c}) +
                std::string(50, 'x'));
  }
  std::string threeEntries() const { return pa.bytes() + pb.bytes() + pc.bytes(); }

  QmodemRecord a = QmodemRecord("Harbor Lights").phone("555-0142").baud(14400);
  QmodemRecord b = QmodemRecord("Copper Wire").parity('E').dataBits(7).script("LOGIN.SCR");
  QmodemRecord c = QmodemRecord("Midnight").dateDays(33970).protocol('A').carried(-2);
  // Their records, the script name left blank; day 33970 is 8404 days of
  // 86400 seconds, protocol A is 711.
  PmcommRecord pa = PmcommRecord("Harbor Lights").phone("555-0142").baud("14400");
  PmcommRecord pb = PmcommRecord("Copper Wire").parity("EVEN").dataBits("7");
  PmcommRecord pc = PmcommRecord("Midnight").dateSeconds(726105600).protocol(711).carried(-2);
};

TEST_F(Conversion, OverwritingANewFile) {
  writeThreeEntries();
  RunResult r = run(answers("nbo"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, defaultDialogue() + summary(5, 3, 3));
  EXPECT_EQ(file("PMCOMM.FON"), threeEntries() + closingRecord());
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));
}

TEST_F(Conversion, TranslatedScriptNames) {
  writeThreeEntries();
  EXPECT_EQ(run(answers("nto")).exitStatus, 0);
  std::string pm = file("PMCOMM.FON");
  EXPECT_EQ(pm.substr(122 + 58, 13), std::string("LOGIN.CMD\0\0\0\0", 13));
  EXPECT_EQ(
      pm, pa.bytes() + PmcommRecord(pb).script("LOGIN.CMD").bytes() + pc.bytes() + closingRecord());
}

TEST_F(Conversion, OverwritingALongerFileKeepsItsTail) {
  writeThreeEntries();
  std::string old;
  for (int i = 0; i < 10; ++i) old += std::string(122, static_cast<char>('A' + i));
  dir.write("PMCOMM.FON", old + "tail");
  RunResult r = run(answers("NBO"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), threeEntries() + closingRecord() + old.substr(4 * 122) + "tail");
  EXPECT_NE(r.output.find("PMcomm file now has 3 entries."), std::string::npos);
}

TEST_F(Conversion, AppendingWritesOverTheClosingRecord) {
  writeThreeEntries();
  std::string old;
  for (int i = 0; i < 10; ++i) old += std::string(122, static_cast<char>('a' + i));
  dir.write("PMCOMM.FON", old + closingRecord());
  RunResult r = run(answers("nba"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), old + threeEntries() + closingRecord());
  EXPECT_NE(r.output.find("5 entries processed; 3 entries converted!\r\n"
                          "PMcomm file now has 13 entries."),
            std::string::npos);
}

// After an Overwrite of a longer file the closing record stands in front
// of stale records; an Append goes there, where a reader that stops at the
// first all-zero record finds the new entries.
TEST_F(Conversion, OverwritingALongerFileThenAppending) {
  writeThreeEntries();
  std::string old;
  for (int i = 0; i < 20; ++i) old += std::string(122, static_cast<char>('A' + i));
  dir.write("PMCOMM.FON", old);
  ASSERT_EQ(run(answers("nbo")).exitStatus, 0);
  const std::string stale = old.substr(4 * 122);
  ASSERT_EQ(file("PMCOMM.FON"), threeEntries() + closingRecord() + stale);

  RunResult r = run(answers("nba"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"),
            threeEntries() + threeEntries() + closingRecord() + stale.substr(3 * 122));
  EXPECT_NE(r.output.find("PMcomm file now has 6 entries."), std::string::npos) << r.output;
}

// A run that fails leaves no closing record, and may leave a record in
// part; the next Append keeps every whole record and writes over the part.
TEST_F(Conversion, AppendingToAFileWithoutItsClosingRecord) {
  writeThreeEntries();
  const std::string entries = threeEntries();
  dir.write("PMCOMM.FON", entries + entries.substr(0, 60));
  RunResult r = run(answers("nba"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), entries + entries + closingRecord());
  EXPECT_NE(r.output.find("PMcomm file now has 6 entries."), std::string::npos) << r.output;
}

TEST_F(Conversion, AppendingStartRecords) {
  struct Row {
    std::string existing;  // nullopt-like: "<none>" for no file
    std::string expected;  // with one entry converted
  };
  QmodemRecord one("One");
  const std::string entry = PmcommRecord("One").bytes();
  const std::string rec(122, 'r');
  // Appending starts at the first all-zero record, or behind the last
  // whole record; a partial record at the end is written over.
  const Row rows[] = {
      {"<none>", entry + closingRecord()},
      {"", entry + closingRecord()},
      {std::string(121, 's'), entry + closingRecord()},
      {closingRecord() + rec, entry + closingRecord()},             // start record 1
      {rec, rec + entry + closingRecord()},                         // no closing record
      {rec + closingRecord(), rec + entry + closingRecord()},       // 244 bytes: start record 2
      {rec + rec + "sixsix", rec + rec + entry + closingRecord()},  // the partial one goes
      {rec + closingRecord() + rec + rec, rec + entry + closingRecord() + rec},  // stale behind
  };
  writeQmodem(qmodemFile({one}));
  for (const Row& row : rows) {
    if (row.existing == "<none>") {
      ::unlink(dir.path("PMCOMM.FON").c_str());
    } else {
      dir.write("PMCOMM.FON", row.existing);
    }
    EXPECT_EQ(run(answers("nba")).exitStatus, 0);
    EXPECT_EQ(file("PMCOMM.FON"), row.expected) << "existing " << row.existing.size() << " bytes";
  }
}

TEST_F(Conversion, NothingConvertedWritesOnlyTheClosingRecord) {
  const std::string rec(122, 'r');
  struct Row {
    std::string qmodem;
    int processed;
  };
  for (const Row& row : {Row{"", 0}, Row{std::string(117, 'q'), 0},
                         Row{qmodemFile({QmodemRecord::empty(), QmodemRecord::empty(),
                                         QmodemRecord::empty(), QmodemRecord::empty()}),
                             4}}) {
    writeQmodem(row.qmodem);
    dir.write("PMCOMM.FON", rec + rec + closingRecord() + "sixsix");
    RunResult r = run(answers("nba"));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(file("PMCOMM.FON"), rec + rec + closingRecord() + "sixsix");
    EXPECT_NE(
        r.output.find(std::to_string(row.processed) + " entries processed; 0 entries converted!\r\n"
                                                      "PMcomm file now has 2 entries."),
        std::string::npos)
        << r.output;
  }
}

TEST_F(Conversion, EntriesThatAreConvertedOrEmpty) {
  // Only the name's length byte decides; the rest of an empty entry is not looked at.
  QmodemRecord emptyWithData = QmodemRecord("Ghost").nameLengthByte(0);
  QmodemRecord blanks = QmodemRecord("   ");
  QmodemRecord nulName = QmodemRecord(std::string(3, '\0'));
  QmodemRecord longLength = QmodemRecord("ABCDEFGHIJKLMNOPQRSTUVWXYZ0").nameLengthByte(255);
  writeQmodem(qmodemFile({emptyWithData, blanks, nulName, longLength}));
  EXPECT_EQ(run(answers("nbo")).exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), PmcommRecord("   ").bytes() + PmcommRecord("").bytes() +
                                    PmcommRecord("ABCDEFGHIJKLMNOPQRST").bytes() + closingRecord());
}

// At the end the records are forced to the disk before the list's last
// text is written and synced, so that a power loss leaves no list line on
// the disk without its record more often than the kernel's write-back
// does. strace shows the order of the calls.
TEST_F(Conversion, TheRecordsReachTheDiskBeforeTheListsLastText) {
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  writeQmodem(qmodemFile({QmodemRecord("Harbor").password("pw"), QmodemRecord("Wire")}));
  // Leak checking cannot run under strace.
  const RunResult r = runDirvex(
      dir.path(), {.errorsApart = true,
                   .shellScript = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                  "strace -qq -o trace -y -e trace=fsync,write,pwrite64 "
                                  "\"$DIRVEX\" -qlto QMODEM.FON PMCOMM.FON"});
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  // The calls on each file, in order: "s" a sync, "w" a write.
  std::string pmcomm;
  std::string list;
  std::istringstream trace(file("trace"));
  for (std::string line; std::getline(trace, line);) {
    const char call = line.starts_with("fsync(") ? 's' : 'w';
    if (line.find("/PMCOMM.FON>") != std::string::npos) pmcomm += call;
    if (line.find("/PASWORDS.LST>") != std::string::npos) list += call + std::string(1, ' ');
    if (line.find("/PMCOMM.FON>") != std::string::npos && call == 's') list += "P ";
  }
  EXPECT_EQ(pmcomm, "ws") << "the records and the closing record in one write, then the sync";
  EXPECT_EQ(list, "P w s ") << "the PMcomm file's sync first, then the list's text and sync";
}

TEST_F(Conversion, AMissingQmodemFileCreatesNothing) {
  RunResult r = run(answers("yto"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.output, defaultDialogue() + kNotFound);
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));
}

TEST_F(Conversion, ThePmcommFileMustNotBeTheQmodemFile) {
  writeQmodem(qmodemFile({QmodemRecord("One")}));
  ASSERT_EQ(::link(dir.path("QMODEM.FON").c_str(), dir.path("LINKED.FON").c_str()), 0);
  for (const char* spec : {"QMODEM.FON", "./QMODEM.FON", "LINKED.FON"}) {
    RunResult r = run(answers("nbo", "", spec));
    EXPECT_EQ(r.exitStatus, 1) << spec;
    EXPECT_NE(r.output.find(kConflict), std::string::npos) << spec;
  }
}

TEST_F(Conversion, RecordNumbersBeyondTheSigned16BitRange) {
  const long kRecords = 32767;
  // A Qmodem file of 32768 records.
  writeQmodem(std::string(static_cast<std::size_t>(kRecords + 1) * 118, '\0'));
  RunResult r = run(answers("nbo"));
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_NE(r.output.find("\r\nOverflow in line 1 of module DIRVEX   at address "),
            std::string::npos);
  EXPECT_FALSE(dir.exists("PMCOMM.FON")) << "known before the PMcomm file is opened";

  // 32767 entries that are all converted: the closing record would be
  // record 32768.
  writeQmodem(std::string(static_cast<std::size_t>(kRecords) * 118, '\x01'));
  r = run(answers("nbo"));
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_NE(r.output.find("Overflow in line 1"), std::string::npos);
  EXPECT_FALSE(dir.exists("PMCOMM.FON")) << "refused before the PMcomm file is created";

  // 32767 entries that are all empty: every one of them is read.
  writeQmodem(std::string(static_cast<std::size_t>(kRecords) * 118, '\0'));
  r = run(answers("nbo"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.output.find("32767 entries processed; 0 entries converted!"), std::string::npos);

  // Appending to a file of 32767 entries.
  writeQmodem(qmodemFile({QmodemRecord("One")}));
  const std::string entries(static_cast<std::size_t>(kRecords) * 122, 'r');
  dir.write("PMCOMM.FON", entries);
  r = run(answers("nba"));
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_NE(r.output.find("Overflow in line 1"), std::string::npos);
  EXPECT_EQ(file("PMCOMM.FON"), entries);

  // Appending at record 32767 leaves no room for a closing record behind one
  // entry,
  dir.write("PMCOMM.FON", entries.substr(0, (kRecords - 1) * 122) + closingRecord());
  r = run(answers("nba"));
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_NE(r.output.find("Overflow in line 1"), std::string::npos);
  // but with nothing to convert the closing record takes record 32767.
  writeQmodem(qmodemFile({QmodemRecord::empty()}));
  r = run(answers("nba"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.output.find("PMcomm file now has 32766 entries."), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(dir.path("PMCOMM.FON").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kRecords * 122);
}

}  // namespace
}  // namespace dirvex::testing
