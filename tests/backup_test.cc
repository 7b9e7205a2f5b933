// Backups of PMCOMM.FON and PASWORDS.LST before a run changes them
// (--backup, --suffix): their names under each control, what they hold,
// and runs whose backup cannot be made, which change nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "support/lease.h"
#include "support/loop_disk.h"
#include "support/pause_point.h"
#include "support/program_test.h"

namespace dirvex::testing {
namespace {

// The CRLF content differs from what a run writes to the list, so comparing bytes tells a kept
// copy from a new list.
const std::string kOldList = "an older list\r\n";

// Each test starts from a QMODEM.FON with one entry that has a password, so a run with `-l` has
// something to put in PASWORDS.LST. The PMcomm file and the list are left to the tests, since
// whether they exist decides whether a backup is due.
class Backups : public ProgramTest {
 protected:
  void SetUp() override {
    writeQmodem(qmodemFile({entry}));
    // One record's length of 'o' and the closing record: old bytes that can't be mistaken for the
    // converted entry.
    oldPmcomm = std::string(122, 'o') + closingRecord();
  }
  // Puts the backup options in front of a fixed command line. `-lto` answers the list, script and
  // append questions, so the run needs no input, and `o` overwrites, so both files are rewritten.
  // Standard error is kept apart for exact comparison.
  RunResult runWith(std::vector<std::string> options, std::vector<std::string> environment = {},
                    bool unprivileged = false) {
    options.insert(options.end(), {"-q", "-lto", "QMODEM.FON", "PMCOMM.FON"});
    return runDirvex(dir.path(), RunSettings{.unprivileged = unprivileged,
                                             .arguments = std::move(options),
                                             .errorsApart = true,
                                             .environment = std::move(environment)});
  }

  QmodemRecord entry = QmodemRecord("One").password("pw");
  std::string oldPmcomm;
};

// Runs every row in the same directory, reset each time, and compares the complete set of names
// afterwards as well as the backups' bytes and modes. In the `--backup=t` row, 1 and 9 exist, so
// the next is 10: numbers compare as numbers, and `~x~` doesn't count. In the `nil` row the choice
// is made per file: PMCOMM.FON has `~2~` and gets `~3~`, while the list has no numbered backup and
// gets a simple one.
TEST_F(Backups, EachControl) {
  struct Row {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    std::vector<std::string> before;  // older backups, each holding "older"
    // nullptr means that no backup of that file may appear.
    const char* pmcommBackup;         // the new backups' names, or nullptr
    const char* listBackup;
  };
  const Row rows[] = {
      {{"--backup=none"}, {}, {}, nullptr, nullptr},
      {{"--backup=off"}, {"VERSION_CONTROL=numbered"}, {}, nullptr, nullptr},
      {{"--backup=simple"}, {}, {}, "PMCOMM.FON~", "PASWORDS.LST~"},
      {{"--backup=never"}, {}, {"PMCOMM.FON~"}, "PMCOMM.FON~", "PASWORDS.LST~"},
      {{"--backup=numbered"}, {}, {}, "PMCOMM.FON.~1~", "PASWORDS.LST.~1~"},
      {{"--backup=t"},
       {},
       {"PMCOMM.FON.~1~", "PMCOMM.FON.~9~", "PMCOMM.FON.~x~"},
       "PMCOMM.FON.~10~",
       "PASWORDS.LST.~1~"},
      {{"--backup=existing"}, {}, {}, "PMCOMM.FON~", "PASWORDS.LST~"},
      {{"--backup=nil"}, {}, {"PMCOMM.FON.~2~"}, "PMCOMM.FON.~3~", "PASWORDS.LST~"},
      // "existing" by default, or what VERSION_CONTROL names; a word given
      // holds over the variable.
      {{"--backup"}, {}, {"PASWORDS.LST.~4~"}, "PMCOMM.FON~", "PASWORDS.LST.~5~"},
      {{"--backup"}, {"VERSION_CONTROL=numbered"}, {}, "PMCOMM.FON.~1~", "PASWORDS.LST.~1~"},
      {{"--backup=simple"}, {"VERSION_CONTROL=numbered"}, {}, "PMCOMM.FON~", "PASWORDS.LST~"},
      {{"--backup=nu"}, {}, {}, "PMCOMM.FON.~1~", "PASWORDS.LST.~1~"},  // abbreviated
      // A suffix makes backups; SIMPLE_BACKUP_SUFFIX stands in for one.
      {{"-S", ".bak"}, {}, {}, "PMCOMM.FON.bak", "PASWORDS.LST.bak"},
      {{"--suffix=.bak", "--backup=numbered"}, {}, {}, "PMCOMM.FON.~1~", "PASWORDS.LST.~1~"},
      {{"--backup=simple"},
       {"SIMPLE_BACKUP_SUFFIX=.old"},
       {},
       "PMCOMM.FON.old",
       "PASWORDS.LST.old"},
      {{"-S.bak"}, {"SIMPLE_BACKUP_SUFFIX=.old"}, {}, "PMCOMM.FON.bak", "PASWORDS.LST.bak"},
      {{"-S", "x/y"}, {}, {}, "PMCOMM.FON~", "PASWORDS.LST~"},  // would put it elsewhere
      {{"-S", ".bak", "--backup=none"}, {}, {}, nullptr, nullptr},
      // Without the options no backup is made, and no variable is read.
      {{}, {"VERSION_CONTROL=numbered", "SIMPLE_BACKUP_SUFFIX=.old"}, {}, nullptr, nullptr},
      {{}, {"VERSION_CONTROL=nonsense"}, {}, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    std::string what;
    for (const std::string& word : row.options) what += word + " ";
    for (const std::string& word : row.environment) what += word + " ";
    SCOPED_TRACE(what);
    // A directory must go separately, because unlink does not remove one.
    std::filesystem::remove_all(dir.path("sub"));
    // Backups of an earlier row must not stay: a leftover `PMCOMM.FON.~1~` would turn the simple
    // backup that `--backup=existing` expects into `~2~`.
    for (const std::string& name : dir.names()) {
      if (name != "QMODEM.FON") ::unlink(dir.path(name).c_str());
    }
    // The two files get different modes, 0640 and 0644, so that the checks below can tell a mode
    // carried over from one that was set.
    dir.write("PMCOMM.FON", oldPmcomm, 0640);
    dir.write("PASWORDS.LST", kOldList, 0644);
    for (const std::string& name : row.before) dir.write(name, "older");

    RunResult r = runWith(row.options, row.environment);
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    // The run itself must still have overwritten the file; a backup alone is not enough.
    EXPECT_EQ(file("PMCOMM.FON"), PmcommRecord("One").bytes() + closingRecord());

    // Comparing the whole set also catches a backup under a wrong name and a leftover temporary
    // file. An older backup that gets replaced counts once.
    std::set<std::string> expected = {"QMODEM.FON", "PMCOMM.FON", "PASWORDS.LST"};
    expected.insert(row.before.begin(), row.before.end());
    if (row.pmcommBackup) {
      expected.insert(row.pmcommBackup);
      EXPECT_EQ(file(row.pmcommBackup), oldPmcomm);
      EXPECT_EQ(dir.mode(row.pmcommBackup), 0640) << "the file's own mode";
    }
    if (row.listBackup) {
      expected.insert(row.listBackup);
      EXPECT_EQ(file(row.listBackup), kOldList);
      // The list was 0644, so its backup is narrowed to the owner instead of keeping the mode.
      EXPECT_EQ(dir.mode(row.listBackup), 0600) << "it holds passwords";
    }
    EXPECT_EQ(dir.names(), expected);
    for (const std::string& name : row.before) {
      // An older simple backup is replaced by the new one, as in the `never` row, and was compared
      // above; the other older backups must be untouched. The empty string keeps a null name out
      // of std::string.
      if (name != std::string(row.pmcommBackup ? row.pmcommBackup : "")) {
        EXPECT_EQ(file(name), "older");
      }
    }
  }
}

// A file that is missing or empty has nothing to keep.
TEST_F(Backups, NoneOfAMissingOrEmptyFile) {
  // Covers both cases in one run: the list is empty and PMCOMM.FON does not exist yet.
  dir.write("PASWORDS.LST", "");
  RunResult r = runWith({"--backup=numbered"});
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QMODEM.FON", "PMCOMM.FON", "PASWORDS.LST"}));
}

// A bad word is refused with status 2 before any file is touched, and the message names where it
// came from, the option or the variable. The `-S` row shows that a suffix alone is enough for
// VERSION_CONTROL to be read.
TEST_F(Backups, AControlOfNoKindIsAUsageError) {
  struct Row {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    const char* message;
  };
  for (const Row& row : {
           Row{{"--backup=sometimes"}, {}, "invalid argument 'sometimes' for '--backup'"},
           Row{{"--backup=n"}, {}, "invalid argument 'n' for '--backup'"},  // four kinds
           Row{{"--backup"},
               {"VERSION_CONTROL=sometimes"},
               "invalid argument 'sometimes' for '$VERSION_CONTROL'"},
           Row{{"-S", "~"},
               {"VERSION_CONTROL=sometimes"},
               "invalid argument 'sometimes' for '$VERSION_CONTROL'"},
       }) {
    SCOPED_TRACE(row.message);
    dir.write("PMCOMM.FON", oldPmcomm);
    RunResult r = runWith(row.options, row.environment);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, std::string("dirvex: ") + row.message +
                            "\nValid arguments are: 'none', 'off', 'simple', 'never', "
                            "'existing', 'nil', 'numbered', 't'\n"
                            "Try 'dirvex --help' for more information.\n");
    EXPECT_EQ(file("PMCOMM.FON"), oldPmcomm);
    // No PASWORDS.LST either: the refusal comes before the list is created.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"QMODEM.FON", "PMCOMM.FON"}));
  }
}

// A backup that cannot be made stops the run before anything changes: one
// line on standard error, exit status 2, no half backup left.
TEST_F(Backups, ABackupOnAFullDisk) {
  LoopDisk disk(dir.path());
  std::string why;
  // 50 * 122 is 6100 bytes, so the copy runs out of space partway instead of failing at its
  // creation.
  const std::string old(50 * 122, 'o');  // more than the 4 free blocks
  // Where the small disk can't be set up, the test is skipped with the reason, not failed.
  if (!disk.make(4, &why, old)) GTEST_SKIP() << why;
  RunResult r =
      runDirvex(disk.path(),
                RunSettings{.arguments = {"--backup", "-q", "-lto", "../QMODEM.FON", "PMCOMM.FON"},
                            .errorsApart = true});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.errors,
            "dirvex: PMCOMM.FON: cannot back up to PMCOMM.FON~: No space left on device\n");
  EXPECT_EQ(file("disk/PMCOMM.FON"), old);
  // No `PMCOMM.FON~` is left from the partial copy, and no list was started.
  EXPECT_EQ(dir.names("disk"), (std::set<std::string>{"PMCOMM.FON", "filler", "lost+found"}));
}

TEST_F(Backups, AListBackupThatCannotBeMade) {
  // The working directory takes no new name; the PMcomm file is made in a
  // folder of its own, and removed again.
  dir.makeDirectory("sub", 0777);
  dir.write("PASWORDS.LST", kOldList, 0666);
  // The unprivileged run's own list, which it can make private.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.path("PASWORDS.LST").c_str(), kUnprivilegedId, kUnprivilegedId), 0);
  }
  dir.openToAll();
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  RunResult r = runDirvex(dir.path(), RunSettings{.unprivileged = true,
                                                  .arguments = {"--backup=simple", "-q", "-lto",
                                                                "QMODEM.FON", "sub/PMCOMM.FON"},
                                                  .errorsApart = true});
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.errors, "dirvex: PASWORDS.LST: cannot back up to PASWORDS.LST~: Permission denied\n");
  EXPECT_EQ(file("PASWORDS.LST"), kOldList);
  EXPECT_EQ(dir.mode("PASWORDS.LST"), 0666);
  EXPECT_EQ(dir.names("sub"), std::set<std::string>{});
}

// Backups are made only once every file of the run is open, locked and
// accepted: a run refused for its list (a directory, or locked by another
// run) leaves the earlier backups as they were, and numbered backups gain
// no number.
TEST_F(Backups, ARefusedRunMakesNone) {
  struct Row {
    const char* control;
    const char* before;  // the earlier backup of PMCOMM.FON
  };
  for (const Row& row :
       {Row{"--backup=simple", "PMCOMM.FON~"}, Row{"--backup=numbered", "PMCOMM.FON.~1~"}}) {
    for (const bool locked : {false, true}) {
      SCOPED_TRACE(std::string(row.control) + (locked ? ", list locked" : ", list a directory"));
      std::filesystem::remove_all(dir.path("PASWORDS.LST"));
      dir.write("PMCOMM.FON", oldPmcomm);
      dir.write(row.before, "older");
      std::optional<HeldLock> lock;
      if (locked) {
        dir.write("PASWORDS.LST", kOldList);
        lock.emplace(dir.path("PASWORDS.LST"));
        ASSERT_TRUE(lock->held());
      } else {
        dir.makeDirectory("PASWORDS.LST");
      }
      const RunResult r = runWith({row.control});
      lock.reset();
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_TRUE(r.errors.ends_with(locked ? kConflict : kNotFound)) << r.errors;
      EXPECT_EQ(file("PMCOMM.FON"), oldPmcomm);
      EXPECT_EQ(file(row.before), "older");
      EXPECT_EQ(dir.names(),
                (std::set<std::string>{"QMODEM.FON", "PMCOMM.FON", "PASWORDS.LST", row.before}));
      if (locked) {
        EXPECT_EQ(file("PASWORDS.LST"), kOldList);
      }
      ::unlink(dir.path(row.before).c_str());
    }
  }
}

// A kill during the copy leaves no half backup: where the file system has
// unnamed files (O_TMPFILE) nothing at all, elsewhere the temporary name.
// Without unnamed files a backup is made all the same.
TEST_F(Backups, AKillDuringTheCopy) {
  if (!PausePoint::available()) GTEST_SKIP() << "no preloaded library in a fuzzing build";
  struct Row {
    bool unnamed;
    const char* copyName;  // what the name of the file copied into holds
  };
  for (const Row& row : {Row{true, "(deleted)"}, Row{false, ".dirvex-backup-"}}) {
    SCOPED_TRACE(row.unnamed ? "unnamed files" : "no unnamed files");
    for (const std::string& name : dir.names()) {
      if (name != "QMODEM.FON") ::unlink(dir.path(name).c_str());
    }
    dir.write("PMCOMM.FON", oldPmcomm);
    PausePoint pause(std::string("write:") + row.copyName);
    std::vector<std::string> environment = pause.environment();
    if (!row.unnamed) environment.emplace_back("DIRVEX_FAULT_NO_TMPFILE=1");
    RunResult killed;
    std::thread held([&] { killed = runWith({"--backup=simple"}, environment); });
    const pid_t pid = pause.reached();
    EXPECT_GT(pid, 0) << "the run made no copy";
    if (pid > 0) ::kill(pid, SIGKILL);
    pause.release();
    held.join();
    EXPECT_EQ(killed.exitStatus, 128 + SIGKILL);
    EXPECT_EQ(file("PMCOMM.FON"), oldPmcomm);
    EXPECT_EQ(file("PASWORDS.LST"), "") << "opened, not yet written";
    std::set<std::string> left = dir.names();
    std::erase_if(left,
                  [](const std::string& name) { return name.starts_with(".dirvex-backup-"); });
    EXPECT_EQ(left, (std::set<std::string>{"QMODEM.FON", "PMCOMM.FON", "PASWORDS.LST"}));
    EXPECT_EQ(dir.names().size(), row.unnamed ? 3U : 4U);

    for (const std::string& name : dir.names()) {
      if (name.starts_with(".dirvex-backup-")) ::unlink(dir.path(name).c_str());
    }
    environment.erase(environment.begin() + 1, environment.begin() + 3);  // no pause
    const RunResult r = runWith({"--backup=simple"}, environment);
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(file("PMCOMM.FON~"), oldPmcomm);
    EXPECT_EQ(dir.names(),
              (std::set<std::string>{"QMODEM.FON", "PMCOMM.FON", "PMCOMM.FON~", "PASWORDS.LST"}));
  }
}

// The backup's name may not take the place of a file the run reads.
TEST_F(Backups, NotOverTheQmodemFile) {
  // The input bears exactly the name that a simple backup of PMCOMM.FON would take, so making the
  // backup would destroy the entries before they are converted.
  writeQmodem(qmodemFile({entry}), "PMCOMM.FON~");
  dir.write("PMCOMM.FON", oldPmcomm);
  RunResult r = runDirvex(dir.path(), RunSettings{.arguments = {"--backup=simple", "-q", "-Lto",
                                                                "PMCOMM.FON~", "PMCOMM.FON"},
                                                  .errorsApart = true});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.errors,
            "dirvex: PMCOMM.FON: cannot back up to PMCOMM.FON~: it names a file this run reads "
            "or writes\n");
  EXPECT_EQ(file("PMCOMM.FON"), oldPmcomm);
  // `-L` asks for no list, so the three files that were there are all that may remain.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QMODEM.FON", "PMCOMM.FON", "PMCOMM.FON~"}));
}

}  // namespace
}  // namespace dirvex::testing
