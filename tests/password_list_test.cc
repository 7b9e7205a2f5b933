// Whole runs with the password list and the companion probe.
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "support/program_test.h"

namespace dirvex::testing {
namespace {

// Runs the whole program against small Qmodem directories and checks which entries reach
// PASWORDS.LST, how companion files named after the Qmodem file are probed, and when the list is
// refused. Every test writes its Qmodem file and any companion or list files first, then runs with
// scripted answers and compares exit status, output and exact file bytes. The answer keys start
// with y or n for the list and end with o or a for overwriting or appending. Probes happen even
// without a list, so a companion path can decide the exit status of either kind of run.
const std::string kHeader = listHeader();

class PasswordList : public ProgramTest {};

TEST_F(PasswordList, EntriesWithPasswordsOrCompanionFiles) {
  QmodemRecord withPassword = QmodemRecord("Harbor BBS!").password("secret").companion(9);
  QmodemRecord both = QmodemRecord("Copper Wire").password("pw").companion(5);
  QmodemRecord companionOnly = QmodemRecord("Negative").companion(-5);
  QmodemRecord zero = QmodemRecord("Zero").companion(0);
  QmodemRecord large = QmodemRecord("Large").companion(1234);
  // No QMODEM.77 is written below, so this entry has neither a password nor a companion to find
  // and must stay off the list.
  QmodemRecord neither = QmodemRecord("Plain").companion(77);
  writeQmodem(
      qmodemFile({withPassword, QmodemRecord::empty(), both, companionOnly, zero, large, neither}));
  // A companion's name is the Qmodem name up to its period plus the number in plain decimal, sign
  // kept: -5 gives QMODEM.-5 and 1234 is not cut to three digits.
  for (const char* name : {"QMODEM.5", "QMODEM.-5", "QMODEM.0", "QMODEM.1234"}) dir.write(name, "");
  // Taken once the companions exist but before the run, so a file created by a probe would show up
  // as a difference.
  const auto before = dir.names();

  RunResult r = run(answers("yto"));
  EXPECT_EQ(r.exitStatus, 0);
  // The name is filled with dots to 30 columns. The password is padded to 17 only when a companion
  // name follows: "pw" gets 15 spaces, a missing password 17, and "secret" with no companion found
  // ends its line at once.
  EXPECT_EQ(file("PASWORDS.LST"), kHeader +
                                      "Harbor BBS!..................."
                                      "secret\r\n"
                                      "Copper Wire..................."
                                      "pw" +
                                      std::string(15, ' ') +
                                      "QMODEM.5\r\n"
                                      "Negative......................" +
                                      std::string(17, ' ') +
                                      "QMODEM.-5\r\n"
                                      "Zero.........................." +
                                      std::string(17, ' ') +
                                      "QMODEM.0\r\n"
                                      "Large........................." +
                                      std::string(17, ' ') + "QMODEM.1234\r\n");
  EXPECT_EQ(dir.mode("PASWORDS.LST"), 0600);
  // The probes created nothing, and the PMcomm file is as without companions.
  auto after = dir.names();
  after.erase("PASWORDS.LST");
  after.erase("PMCOMM.FON");
  EXPECT_EQ(after, before);
  const std::string withCompanions = file("PMCOMM.FON");
  for (const char* name : {"QMODEM.5", "QMODEM.-5", "QMODEM.0", "QMODEM.1234"}) {
    ::unlink(dir.path(name).c_str());
  }
  // With the companion files gone, Copper Wire stays for its password but loses the padding, and
  // the three entries listed only for a companion drop out.
  EXPECT_EQ(run(answers("yto")).exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), withCompanions);
  EXPECT_EQ(file("PASWORDS.LST"), kHeader +
                                      "Harbor BBS!..................."
                                      "secret\r\n"
                                      "Copper Wire..................."
                                      "pw\r\n");
}

TEST_F(PasswordList, AnOlderListIsReplacedAndNarrowed) {
  writeQmodem(qmodemFile({QmodemRecord("Plain")}));
  // Longer than the header that replaces it, so a list written over without being truncated would
  // keep a tail of 'o' and fail the comparison.
  dir.write("PASWORDS.LST", std::string(5000, 'o'), 0644);
  EXPECT_EQ(run(answers("Yto")).exitStatus, 0);
  EXPECT_EQ(file("PASWORDS.LST"), kHeader);
  EXPECT_EQ(dir.mode("PASWORDS.LST"), 0600);
}

// A list that others could still read after the run's chmod (a file of
// another owner in a sticky folder, as in /tmp) gets no password: the run
// is refused before anything is written, and a PMCOMM.FON it made is gone
// again. A device takes the list as it is.
TEST_F(PasswordList, AListThatCannotBeMadePrivateIsRefused) {
  // The test's own user creates the list and the program runs unprivileged, so only a test run as
  // root gives the two different owners.
  if (::geteuid() != 0) GTEST_SKIP() << "the list must be another user's: needs root";
  writeQmodem(qmodemFile({QmodemRecord("One").password("secret")}));
  dir.write("PASWORDS.LST", "another user's list\r\n", 0666);
  // Mode 01777 lets the unprivileged run create PMCOMM.FON here, while the sticky bit keeps it
  // from removing or renaming the other owner's list. The list's 0666 allows writing, so it is the
  // chmod that fails.
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  const RunResult r =
      runDirvex(dir.path(), RunSettings{.unprivileged = true,
                                        .arguments = {"-q", "-lto", "QMODEM.FON", "PMCOMM.FON"},
                                        .errorsApart = true});
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.errors,
            "dirvex: PASWORDS.LST: cannot make it private: Operation not permitted\n" + kConflict);
  EXPECT_EQ(file("PASWORDS.LST"), "another user's list\r\n");
  EXPECT_EQ(dir.mode("PASWORDS.LST"), 0666);
  // PMCOMM.FON must be absent from the names, which shows that the refused run removed what it had
  // made.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QMODEM.FON", "PASWORDS.LST"}));

  // The name has to be free first, since symlink fails on an existing one.
  ASSERT_EQ(::unlink(dir.path("PASWORDS.LST").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.path("PASWORDS.LST").c_str()), 0);
  EXPECT_EQ(run(answers("yto")).exitStatus, 0);
}

TEST_F(PasswordList, NotRequestedLeavesTheListAloneButStillProbes) {
  writeQmodem(qmodemFile({QmodemRecord("One").password("pw").companion(3)}));
  dir.write("PASWORDS.LST", "keep me", 0644);
  // A directory named like the companion file shows that the probe was made.
  dir.makeDirectory("QMODEM.3");
  RunResult r = run(answers("nto"));
  EXPECT_EQ(r.exitStatus, 2);
  // The search stops before the address, so this test does not depend on its value.
  EXPECT_NE(r.output.find("\r\nPath/File access error in line 2 of module DIRVEX   at address "),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Hit any key"), std::string::npos);
  EXPECT_EQ(file("PASWORDS.LST"), "keep me");
  EXPECT_EQ(dir.mode("PASWORDS.LST"), 0644);
  // The entry's record was written before the probe; no closing record follows.
  EXPECT_EQ(file("PMCOMM.FON"), PmcommRecord("One").bytes());
}

TEST_F(PasswordList, ASpecificationWithoutAPeriodProbesTheBareNumber) {
  writeQmodem(qmodemFile({QmodemRecord("One").companion(5)}), "QMODEM");
  dir.write("5", "");
  // A decoy: with no period in "QMODEM" the probed name is just "5", and a run that added the
  // number to the whole name would list QMODEM.5 instead.
  dir.write("QMODEM.5", "");
  EXPECT_EQ(run(answers("yto", "QMODEM")).exitStatus, 0);
  EXPECT_EQ(file("PASWORDS.LST"), listHeader("QMODEM") + "One..........................." +
                                      std::string(17, ' ') + "5\r\n");
}

TEST_F(PasswordList, TheProbeNeverBlocksOnAFifo) {
  writeQmodem(qmodemFile({QmodemRecord("Piped").companion(8)}));
  // Nothing opens the other end, so a plain blocking open for reading would hang the run. The FIFO
  // still counts as a companion that exists.
  ASSERT_EQ(::mkfifo(dir.path("QMODEM.8").c_str(), 0644), 0);
  EXPECT_EQ(run(answers("yto")).exitStatus, 0);
  EXPECT_EQ(file("PASWORDS.LST"),
            kHeader + "Piped........................." + std::string(17, ' ') + "QMODEM.8\r\n");
}

TEST_F(PasswordList, TheListMustNotBeTheQmodemFile) {
  writeQmodem(qmodemFile({QmodemRecord("One")}), "PASWORDS.LST");
  RunResult r = run(answers("yto", "PASWORDS.LST"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find(kConflict), std::string::npos);
}

TEST_F(PasswordList, TheListMustNotBeThePmcommFile) {
  writeQmodem(qmodemFile({QmodemRecord("One")}));
  // One 122-byte record and a closing record give the old file the shape of a PMcomm file that
  // could be appended to, and its bytes must survive the refusal.
  const std::string old = std::string(122, 'r') + closingRecord();
  dir.write("PASWORDS.LST", old);
  RunResult r = run(answers("yta", "", "PASWORDS.LST"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find(kConflict), std::string::npos);
  EXPECT_EQ(file("PASWORDS.LST"), old);
}

// Companion files in a directory of their own are opened by their whole
// name, also when the probe gets the last free file descriptor, or none.
TEST_F(PasswordList, ProbesInTheQmodemFilesDirectory) {
  dir.makeDirectory("sub");
  writeQmodem(qmodemFile({QmodemRecord("One").companion(5), QmodemRecord("Two").companion(7)}),
              "sub/QMODEM.FON");
  dir.write("sub/QMODEM.5", "");
  dir.write("QMODEM.7", "");  // the working directory's does not count
  const std::string header = listHeader("sub/QMODEM.FON");
  const std::string listed =
      header + "One..........................." + std::string(17, ' ') + "sub/QMODEM.5\r\n";
  struct Row {
    const char* keys;
    // A limit of 7 allows descriptors 0 to 6: three standard streams, two directory files and the
    // list take 0 to 5, leaving 6 for the probe. With 6 the list takes the last one, unless the
    // answer is n, when the probe gets it.
    std::optional<long> openFileLimit;  // standard streams, two directory files, the list
    bool directoryAsSecond;             // sub/QMODEM.7 is a directory
    int exitStatus;
    const char* list;
  };
  const std::string report =
      "\r\nPath/File access error in line 2 of module DIRVEX   at address 3201:0010\r\n";
  for (const Row& row : {
           Row{"yto", std::nullopt, false, 0, "listed"},
           Row{"yto", 7, false, 0, "listed"},            // the probe gets the last descriptor
           Row{"yto", 6, false, 0, "header"},            // none left: not found
           Row{"nto", 6, true, 2, nullptr},              // the last one shows the directory
           Row{"yto", std::nullopt, true, 2, "listed"},  // the first entry's line stays
       }) {
    SCOPED_TRACE(std::string(row.keys) + " " + std::to_string(row.openFileLimit.value_or(0)) +
                 (row.directoryAsSecond ? " directory" : ""));
    ::unlink(dir.path("PMCOMM.FON").c_str());
    ::unlink(dir.path("PASWORDS.LST").c_str());
    // Made and removed within each row, so that a later row does not meet a directory it has not
    // asked for.
    if (row.directoryAsSecond) dir.makeDirectory("sub/QMODEM.7");
    RunResult r =
        run(answers(row.keys, "sub/QMODEM.FON"), RunSettings{.openFileLimit = row.openFileLimit});
    if (row.directoryAsSecond) ::rmdir(dir.path("sub/QMODEM.7").c_str());
    EXPECT_EQ(r.exitStatus, row.exitStatus) << r.output;
    if (row.exitStatus == 0) {
      EXPECT_EQ(file("PMCOMM.FON"),
                PmcommRecord("One").bytes() + PmcommRecord("Two").bytes() + closingRecord());
    } else {
      EXPECT_TRUE(r.output.size() > report.size() && r.output.ends_with(report)) << r.output;
      // Both records are there because each is written before its own probe; the failure on the
      // second leaves out only the closing record.
      EXPECT_EQ(file("PMCOMM.FON"), PmcommRecord("One").bytes() + PmcommRecord("Two").bytes());
    }
    // A null list means the run was told not to write one, so the file must not exist at all, not
    // even with a bare header.
    if (row.list) {
      // Converted to std::string because comparing two character pointers with == would compare
      // addresses, not text.
      EXPECT_EQ(file("PASWORDS.LST"), std::string(row.list) == "listed" ? listed : header);
    } else {
      EXPECT_FALSE(dir.exists("PASWORDS.LST"));
    }
  }
}

}  // namespace
}  // namespace dirvex::testing
