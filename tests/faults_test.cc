// Runs that meet real faults: a full disk, refused access, missing paths,
// bad names, no free file handle. Each must end with the right message and
// exit status, keep what was written and leave the Qmodem file alone.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/program_test.h"

namespace dirvex::testing {
namespace {

class Faults : public ProgramTest {
 protected:
  // Five entries, each with a password.
  void writeFiveEntries() {
    writeQmodem(
        qmodemFile({record(1), record(2), QmodemRecord::empty(), record(3), record(4), record(5)}));
  }
  static QmodemRecord record(int i) {
    return QmodemRecord("Board " + std::to_string(i)).password("pw" + std::to_string(i));
  }
  std::string fiveEntries() const {
    std::string out;
    for (int i = 1; i <= 5; ++i) out += PmcommRecord("Board " + std::to_string(i)).bytes();
    return out + closingRecord();
  }
};

TEST_F(Faults, DiskFullWhileWritingThePmcommFile) {
  writeFiveEntries();
  const std::string full = fiveEntries();
  for (long limit : {0L, 1L, 60L, 121L, 122L, 123L, 243L, 244L, 400L, 609L, 610L, 731L}) {
    ::unlink(dir.path("PMCOMM.FON").c_str());
    RunResult r = run(answers("nbo"), RunSettings{.fileSizeLimit = limit});
    EXPECT_EQ(r.exitStatus, 1) << limit;
    EXPECT_TRUE(r.output.ends_with("\r\n\r\n" + kDiskFull)) << limit << r.output;
    // Every record before the failing one, that one in part, no closing
    // record; a file left empty is removed again.
    EXPECT_EQ(file("PMCOMM.FON"),
              limit == 0 ? "<missing>" : full.substr(0, static_cast<std::size_t>(limit)))
        << limit;
  }
  ::unlink(dir.path("PMCOMM.FON").c_str());
  EXPECT_EQ(run(answers("nbo"), RunSettings{.fileSizeLimit = 732}).exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), full);
}

TEST_F(Faults, DiskFullOnADevice) {
  writeFiveEntries();
  RunResult r = run(answers("nbo", "", "/dev/full"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kDiskFull)) << r.output;
}

TEST_F(Faults, DiskFullWhileWritingTheList) {
  QmodemRecord board = QmodemRecord("Board").password("secret");
  std::string many;
  for (int i = 0; i < 30; ++i) many += board.bytes();
  writeQmodem(many);
  // The PMcomm records go to a device that takes everything.
  ASSERT_EQ(run(answers("yto", "", "/dev/null")).exitStatus, 0);
  const std::string full = file("PASWORDS.LST");
  ASSERT_GT(full.size(), 1100u);
  for (long limit :
       {0L, 50L, 109L, 511L, 512L, 513L, 1000L, 1023L, 1024L, static_cast<long>(full.size()) - 1}) {
    ::unlink(dir.path("PASWORDS.LST").c_str());
    RunResult r = run(answers("yto", "", "/dev/null"), RunSettings{.fileSizeLimit = limit});
    EXPECT_EQ(r.exitStatus, 1) << limit;
    EXPECT_TRUE(r.output.ends_with(kDiskFull)) << limit << r.output;
    EXPECT_EQ(file("PASWORDS.LST"), full.substr(0, static_cast<std::size_t>(limit))) << limit;
  }
}

TEST_F(Faults, TheListFailingWhenTheRestartStepClosesIt) {
  writeFiveEntries();
  RunResult r = run(answers("yto", "", "/dev/full"), RunSettings{.fileSizeLimit = 50});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_TRUE(r.output.ends_with(
      kDiskFull + "\r\nDisk full in line 3 of module DIRVEX   at address 3101:0020\r\n"))
      << r.output;
  EXPECT_EQ(file("PASWORDS.LST").size(), 50u);
}

TEST_F(Faults, TheListFailingWhenTheFatalReportClosesIt) {
  writeFiveEntries();
  dir.makeDirectory("QMODEM.0");  // the first entry's companion file name
  RunResult r = run(answers("yto", "", "/dev/null"), RunSettings{.fileSizeLimit = 50});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_TRUE(r.output.ends_with(
      "...\r\n\r\n\r\nPath/File access error in line 2 of module DIRVEX   at address 3201:0010\r\n"
      "\r\nDisk full in line 3 of module DIRVEX   at address 3101:0020\r\n"))
      << r.output;
  EXPECT_EQ(file("PASWORDS.LST").size(), 50u);
}

TEST_F(Faults, AReadOnlyPmcommFileIsNotChanged) {
  writeFiveEntries();
  dir.openToAll();
  const std::string old = std::string(122, 'r') + closingRecord();
  dir.write("PMCOMM.FON", old, 0444);
  for (const char* keys : {"nbo", "nba"}) {
    RunResult r = run(answers(keys), RunSettings{.unprivileged = true});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kNotFound)) << r.output;
    EXPECT_EQ(file("PMCOMM.FON"), old);
  }
}

TEST_F(Faults, AReadOnlyListIsNotChanged) {
  writeFiveEntries();
  dir.openToAll();
  dir.write("PASWORDS.LST", "old list", 0444);
  RunResult r = run(answers("yto"), RunSettings{.unprivileged = true});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kNotFound)) << r.output;
  EXPECT_EQ(file("PASWORDS.LST"), "old list");
}

TEST_F(Faults, ACompanionFileThatCannotBeRead) {
  writeFiveEntries();
  dir.openToAll();
  dir.write("QMODEM.0", "", 0000);
  for (const char* keys : {"yto", "nto"}) {
    RunResult r = run(answers(keys), RunSettings{.unprivileged = true});
    EXPECT_EQ(r.exitStatus, 2) << keys;
    EXPECT_TRUE(
        r.output.ends_with("...\r\n\r\n\r\nPath/File access error in line 2 of module "
                           "DIRVEX   at address 3201:0010\r\n"))
        << r.output;
    EXPECT_EQ(file("PMCOMM.FON"), PmcommRecord("Board 1").bytes());
  }
}

TEST_F(Faults, NamesThatDoNotLeadToAFile) {
  writeFiveEntries();
  dir.makeDirectory("adir");
  struct Row {
    const char* qmodemReply;
    const char* pmcommReply;
  };
  for (const Row& row : {Row{"nodir/QMODEM.FON", ""},  // path not found
                         Row{"QMODEM.FON/x", ""},      // a file used as a directory
                         Row{"adir", ""},              // a directory as the Qmodem file
                         Row{"", "nodir/PMCOMM.FON"}, Row{"", "adir"},
                         // Names of no file; the wildcard and the semicolon are name bytes.
                         Row{"QM*.FON", ""}, Row{"\"QMODEM.FON;1\"", ""}}) {
    RunResult r = run(answers("yto", row.qmodemReply, row.pmcommReply));
    EXPECT_EQ(r.exitStatus, 1) << row.qmodemReply << row.pmcommReply << r.output;
    EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kNotFound)) << r.output;
    EXPECT_FALSE(dir.exists("PMCOMM.FON"));
    EXPECT_FALSE(dir.exists("PASWORDS.LST"));
  }
}

// A socket, or a FIFO that nobody reads, refuses the open: the name is
// there, but not as a file the run can use.
TEST_F(Faults, SocketsAndFifosWhereFilesAreExpected) {
  writeFiveEntries();
  struct Row {
    const char* name;
    bool socket;
    const char* keys;
  };
  for (const Row& row : {Row{"QM.FON", true, "nto"}, Row{"PMCOMM.FON", true, "nto"},
                         Row{"PMCOMM.FON", false, "nto"}, Row{"PMCOMM.FON", false, "nta"},
                         Row{"PASWORDS.LST", true, "yto"}, Row{"PASWORDS.LST", false, "yto"}}) {
    const std::string path = dir.path(row.name);
    if (row.socket) {
      ASSERT_NO_FATAL_FAILURE(makeSocket(path));
    } else {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    const char* qmodemReply = std::string(row.name) == "QM.FON" ? "QM.FON" : "";
    RunResult r = run(answers(row.keys, qmodemReply));
    EXPECT_EQ(r.exitStatus, 1) << row.name;
    EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kNotFound)) << row.name << r.output;
    // A PMCOMM.FON the run created is removed again: nothing was written.
    if (std::string(row.name) != "PMCOMM.FON") {
      EXPECT_FALSE(dir.exists("PMCOMM.FON")) << row.name;
    }
    ::unlink(path.c_str());
    ::unlink(dir.path("PMCOMM.FON").c_str());
  }
}

// A PMcomm FIFO with a reader takes the records in order: a named one, and
// a shell's process substitution into a compressor, with far more records
// than a pipe holds.
TEST_F(Faults, APmcommFifoWithAReader) {
  writeFiveEntries();
  ASSERT_EQ(::mkfifo(dir.path("P.FON").c_str(), 0600), 0);
  const int reader = ::open(dir.path("P.FON").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const RunResult r = run(answers("nto", "", "P.FON"));
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(readToEnd(reader), fiveEntries());
  ::close(reader);

  std::string many;
  std::string converted;
  for (int i = 1; i <= 3000; ++i) {
    many += record(i).bytes();
    converted += PmcommRecord("Board " + std::to_string(i)).bytes();
  }
  writeQmodem(many);
  const RunResult piped = runDirvex(
      dir.path(), RunSettings{.shellScript = R"("$DIRVEX" -q -Lto QMODEM.FON >(gzip > P.gz); )"
                                             R"(status=$?; wait $!; gzip -dc P.gz > P.out; )"
                                             R"(exit $status)"});
  EXPECT_EQ(piped.exitStatus, 0) << piped.output;
  EXPECT_EQ(file("P.out"), converted + closingRecord());
}

// A companion file's name that is there but opens no file: a socket ends
// the run, as a directory of that name does; a link that leads nowhere
// (dangling, or in a loop) is no file, so not found.
TEST_F(Faults, CompanionNamesThatOpenNoFile) {
  writeFiveEntries();
  const std::string report =
      "...\r\n\r\n\r\nPath/File access error in line 2 of module DIRVEX   at address 3201:0010\r\n";
  struct Row {
    const char* what;
    bool endsRun;
  };
  for (const Row& row : {Row{"socket", true}, Row{"loop", false}, Row{"dangling", false}}) {
    SCOPED_TRACE(row.what);
    const std::string path = dir.path("QMODEM.0");  // the first entry's companion file name
    const std::string what = row.what;
    if (what == "socket") {
      ASSERT_NO_FATAL_FAILURE(makeSocket(path));
    } else {
      ASSERT_EQ(::symlink(what == "loop" ? "QMODEM.0" : "nowhere", path.c_str()), 0);
    }
    ::unlink(dir.path("PMCOMM.FON").c_str());
    RunResult r = run(answers("yto"));
    ::unlink(path.c_str());
    if (row.endsRun) {
      EXPECT_EQ(r.exitStatus, 2);
      EXPECT_TRUE(r.output.ends_with(report)) << r.output;
      EXPECT_EQ(file("PMCOMM.FON"), PmcommRecord("Board 1").bytes());
    } else {
      EXPECT_EQ(r.exitStatus, 0) << r.output;
      EXPECT_EQ(file("PMCOMM.FON"), fiveEntries());
      EXPECT_EQ(file("PASWORDS.LST").find("QMODEM.0"), std::string::npos) << "not listed";
    }
  }
}

// A shell's ">" empties only a regular file; so does the list.
TEST_F(Faults, TheListOnADevice) {
  writeFiveEntries();
  ASSERT_EQ(::symlink("/dev/full", dir.path("PASWORDS.LST").c_str()), 0);
  RunResult r = run(answers("yto"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kDiskFull)) << r.output;
  EXPECT_EQ(file("PMCOMM.FON"), fiveEntries());

  ::unlink(dir.path("PASWORDS.LST").c_str());
  ::unlink(dir.path("PMCOMM.FON").c_str());
  ASSERT_EQ(::symlink("/dev/null", dir.path("PASWORDS.LST").c_str()), 0);
  struct stat before, after;
  ASSERT_EQ(::stat("/dev/null", &before), 0);
  r = run(answers("yto"));
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_TRUE(r.output.ends_with(summary(6, 5, 5))) << r.output;
  EXPECT_EQ(file("PMCOMM.FON"), fiveEntries());
  ASSERT_EQ(::stat("/dev/null", &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "the device keeps its mode";
}

// Without a free file handle a directory file cannot be opened; the run
// stops before anything is created.
TEST_F(Faults, NoFreeFileHandleForADirectoryFile) {
  writeFiveEntries();
  // Standard input, output and error, and the Qmodem file.
  RunResult r = run(answers("nto"), RunSettings{.openFileLimit = 4});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kNotFound)) << r.output;
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
}

TEST_F(Faults, NoFreeFileHandleForTheList) {
  writeFiveEntries();
  // Standard input, output and error and the two directory files.
  RunResult r = run(answers("yto"), RunSettings{.openFileLimit = 5});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_TRUE(
      r.output.ends_with("...\r\n\r\n\r\nToo many files in line 1 of module DIRVEX   "
                         "at address 3101:0010\r\n"))
      << r.output;
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));
}

TEST_F(Faults, NoFreeFileHandleForTheProbeMeansNotFound) {
  writeFiveEntries();
  dir.write("QMODEM.0", "");
  RunResult r = run(answers("nto"), RunSettings{.openFileLimit = 5});
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(file("PMCOMM.FON"), fiveEntries());
}

TEST_F(Faults, AWorkingDirectoryThatCannotBeRead) {
  RunResult r = run(answers("yto"), RunSettings{.removeWorkingDirectory = true});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_TRUE(
      r.output.ends_with("...\r\n\r\n\r\nDevice unavailable in line 1 of module DIRVEX   "
                         "at address 2101:0005\r\n"))
      << r.output;
}

// A write that stores nothing and tells no error means one thing in every
// write loop of the program, to a file or to the console: no room, as on a
// full disk.
TEST_F(Faults, AWriteThatStoresNothingIsALackOfRoomEverywhere) {
#ifndef DIRVEX_WRITE_FAULTS
  GTEST_SKIP() << "no preloaded library in a fuzzing build";
#else
  writeFiveEntries();
  const std::string noRoom = "dirvex: cannot write to standard output: No space left on device\n";
  struct Row {
    const char* file;  // whose writes store nothing
    const char* script;
    int exitStatus;
    std::string errors;
  };
  const Row rows[] = {
      {"PMCOMM.FON", R"("$DIRVEX" -qLbo QMODEM.FON PMCOMM.FON)", 1,
       "dirvex: PMCOMM.FON: the write stored nothing\n" + kDiskFull},
      {"out.txt", R"("$DIRVEX" -Lbo QMODEM.FON PMCOMM.FON >out.txt)", 2, noRoom},
      {"out.txt", R"("$DIRVEX" --help >out.txt)", 2, noRoom},
      {"out.txt", R"("$DIRVEX" --show QMODEM.FON >out.txt)", 2, noRoom},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    ::unlink(dir.path("PMCOMM.FON").c_str());
    const RunResult r =
        runDirvex(dir.path(), {.errorsApart = true,
                               .environment = {std::string("LD_PRELOAD=") + DIRVEX_WRITE_FAULTS,
                                               std::string("DIRVEX_FAULT_FILE=") + row.file,
                                               "DIRVEX_FAULT_OFFSET=0", "DIRVEX_FAULT_ERRNO=0"},
                               .shellScript = row.script});
    EXPECT_EQ(r.exitStatus, row.exitStatus) << r.output << r.errors;
    EXPECT_EQ(r.errors, row.errors);
  }
#endif
}
}  // namespace
}  // namespace dirvex::testing
