// Runs whose files other processes use at the same time: another dirvex
// run, a program that holds a lock or a lease, the run's own standard
// output and error; and runs that are refused before they write, which
// leave no file behind that they created.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "support/lease.h"
#include "support/pause_point.h"
#include "support/program_test.h"

namespace dirvex::testing {
namespace {

class SharedFiles : public ProgramTest {
 protected:
  // `count` entries, each with a password.
  void writeEntries(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += record(i).bytes();
    writeQmodem(bytes);
  }
  static QmodemRecord record(int i) {
    return QmodemRecord("Board " + std::to_string(i)).password("secret" + std::to_string(i));
  }
  static std::string converted(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += PmcommRecord("Board " + std::to_string(i)).bytes();
    return out;
  }
  // A run that asks nothing, its messages on standard error.
  RunResult runWith(std::vector<std::string> arguments) {
    return runDirvex(dir.path(),
                     RunSettings{.arguments = std::move(arguments), .errorsApart = true});
  }
  // Runs a bash script in the test directory, with standard input on
  // /dev/null; "$DIRVEX" in it is the program under test. Returns its exit
  // status.
  int shell(const std::string& script) {
    return runDirvex(dir.path(), RunSettings{.shellScript = script}).exitStatus;
  }
};

// Two runs at once on one PMCOMM.FON: the first holds it while it writes
// its list into a FIFO that nobody reads yet; the second is refused at once
// and changes nothing; the first completes with every entry.
TEST_F(SharedFiles, TwoRunsAtOnceOnOnePmcommFile) {
  writeEntries(300);  // a list longer than the pipe holds
  ASSERT_EQ(::mkfifo(dir.path("PASWORDS.LST").c_str(), 0600), 0);
  const int reader = ::open(dir.path("PASWORDS.LST").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int pipeSize = ::fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(pipeSize, 0);

  RunResult first;
  std::thread firstRun([&] { first = runWith({"-q", "-lta", "QMODEM.FON", "PMCOMM.FON"}); });
  // The first run stops when the pipe is full, with its files open.
  int queued = 0;
  for (int waited = 0; waited < 60000 && queued < pipeSize; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::ioctl(reader, FIONREAD, &queued), 0);
  }
  EXPECT_EQ(queued, pipeSize) << "the first run did not fill the pipe";

  RunResult second = runWith({"-q", "-Lba", "QMODEM.FON", "PMCOMM.FON"});
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_TRUE(second.errors.ends_with(kConflict)) << second.errors;
  EXPECT_EQ(second.output, "");

  // Reading the list lets the first run go on to its end.
  std::string list;
  char buffer[4096];
  for (;;) {
    struct pollfd wait = {reader, POLLIN, 0};
    ASSERT_GE(::poll(&wait, 1, 60000), 1) << "the first run did not end";
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0) list.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  firstRun.join();
  EXPECT_EQ(first.exitStatus, 0) << first.errors;
  EXPECT_EQ(file("PMCOMM.FON"), converted(300) + closingRecord());
  EXPECT_TRUE(list.ends_with("Board 300" + std::string(21, '.') + "secret300\r\n")) << list;

  // Alone, the second run appends.
  ::unlink(dir.path("PASWORDS.LST").c_str());
  EXPECT_EQ(runWith({"-q", "-Lba", "QMODEM.FON", "PMCOMM.FON"}).exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), converted(300) + converted(300) + closingRecord());
}

// A PMCOMM.FON or PASWORDS.LST that another program holds locked is refused
// at once, unchanged; a PMCOMM.FON the refused run created is gone again.
TEST_F(SharedFiles, AFileLockedByAnotherProgram) {
  writeEntries(2);
  for (const char* name : {"PMCOMM.FON", "PASWORDS.LST"}) {
    SCOPED_TRACE(name);
    ::unlink(dir.path("PMCOMM.FON").c_str());
    ::unlink(dir.path("PASWORDS.LST").c_str());
    dir.write(name, "old bytes");
    HeldLock lock(dir.path(name));
    ASSERT_TRUE(lock.held());
    RunResult r = runWith({"-q", "-lto", "QMODEM.FON", "PMCOMM.FON"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(r.errors.ends_with(kConflict)) << r.errors;
    EXPECT_EQ(file(name), "old bytes");
    EXPECT_FALSE(dir.exists(std::string(name) == "PMCOMM.FON" ? "PASWORDS.LST" : "PMCOMM.FON"));
  }
  // A device is every process's: it is not locked.
  HeldLock lock(dir.path("PMCOMM.FON"));
  EXPECT_EQ(runWith({"-q", "-Lto", "QMODEM.FON", "/dev/null"}).exitStatus, 0);
}

// A file under another program's lease is refused at once, not after the
// kernel's lease-break time of 45 seconds.
TEST_F(SharedFiles, ALeasedPmcommFileIsRefusedAtOnce) {
  writeEntries(2);
  dir.write("PMCOMM.FON", "old bytes");
  RunResult r;
  {
    Lease lease(dir.path("PMCOMM.FON"));
    ASSERT_TRUE(lease.held());
    const auto start = std::chrono::steady_clock::now();
    r = runWith({"-q", "-Lto", "QMODEM.FON", "PMCOMM.FON"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }  // the file is read once the lease is let go
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.errors.ends_with(kConflict)) << r.errors;
  EXPECT_EQ(file("PMCOMM.FON"), "old bytes");
}

// The PMcomm file may not be the run's own standard output or error, which
// would mix the console's text into the records; a character device is
// every run's and may be both.
TEST_F(SharedFiles, ThePmcommFileIsNeverStandardOutputOrError) {
  writeEntries(2);
  for (const char* name : {"/dev/stdout", "/dev/stderr"}) {
    RunResult r = runWith({"-q", "-Lto", "QMODEM.FON", name});
    EXPECT_EQ(r.exitStatus, 1) << name;
    EXPECT_TRUE(r.errors.ends_with(kConflict)) << name << r.errors;
    EXPECT_EQ(r.output, "") << name;
  }
  // Asked, too.
  RunResult r = run(answers("nto", "", "/dev/stdout"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kConflict)) << r.output;

  // Standard output a regular file, by the shell.
  EXPECT_EQ(shell(R"("$DIRVEX" -q -Lto QMODEM.FON /dev/stdout > new.fon)"), 1);
  EXPECT_EQ(file("new.fon"), "");
  EXPECT_EQ(shell(R"(printf 'nto\n\n' | "$DIRVEX" > PMCOMM.FON)"), 1);
  const std::string mixed = file("PMCOMM.FON");
  EXPECT_TRUE(mixed.ends_with(kConflict)) << mixed;
  EXPECT_EQ(mixed.find("Board 1"), std::string::npos) << "no record written";

  EXPECT_EQ(shell(R"("$DIRVEX" -q -Lto QMODEM.FON /dev/null > /dev/null)"), 0);
}

// Another run removes or replaces PMCOMM.FON or PASWORDS.LST right after
// this run opened it, before its lock was taken (the run is held there):
// the name no longer leads to the locked file, and the run is refused with
// nothing written, rather than writing into a file that no name leads to.
TEST_F(SharedFiles, ANameThatChangesBeforeTheLockIsTaken) {
  if (!PausePoint::available()) GTEST_SKIP() << "no preloaded library in a fuzzing build";
  writeEntries(2);
  for (const char* name : {"PMCOMM.FON", "PASWORDS.LST"}) {
    for (const bool replaced : {false, true}) {
      SCOPED_TRACE(std::string(name) + (replaced ? " replaced" : " removed"));
      ::unlink(dir.path("PMCOMM.FON").c_str());
      ::unlink(dir.path("PASWORDS.LST").c_str());
      dir.write(name, "old bytes");
      PausePoint pause(std::string("lock:") + name);
      RunResult r;
      std::thread held([&] {
        r = runDirvex(dir.path(),
                      RunSettings{.arguments = {"-q", "-lto", "QMODEM.FON", "PMCOMM.FON"},
                                  .errorsApart = true,
                                  .environment = pause.environment()});
      });
      EXPECT_GT(pause.reached(), 0) << "the run did not take the lock";
      ::unlink(dir.path(name).c_str());
      if (replaced) dir.write(name, "another run's file");
      pause.release();
      held.join();
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.errors, std::string("dirvex: ") + name + ": changed while it was being opened\n" +
                              kConflict);
      std::set<std::string> left = {"QMODEM.FON"};
      if (replaced) left.insert(name);
      EXPECT_EQ(dir.names(), left);
      if (replaced) {
        EXPECT_EQ(file(name), "another run's file");
      }
    }
  }
}

// A run refused before it writes leaves no file behind that it created; a
// file that was there before stays, empty or not.
TEST_F(SharedFiles, ARefusedRunLeavesNothing) {
  writeQmodem(qmodemFile({record(1), record(2)}), "PASWORDS.LST");
  // The list would be the Qmodem file.
  RunResult r = runWith({"-q", "-lto", "PASWORDS.LST", "PMCOMM.FON"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.errors.ends_with(kConflict)) << r.errors;
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  r = run(answers("yto", "PASWORDS.LST"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.output.ends_with(kConflict)) << r.output;
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));

  dir.write("PMCOMM.FON", "");
  EXPECT_EQ(runWith({"-q", "-lto", "PASWORDS.LST", "PMCOMM.FON"}).exitStatus, 1);
  EXPECT_EQ(dir.read("PMCOMM.FON"), "") << "it was there before";
}

// A run that fails after PMCOMM.FON is created but before any record is
// handed over for it (its first entry cannot be read; a signal comes while
// the files are opened) leaves no file behind that it created; one that was
// there before stays. strace makes the fault at that step.
TEST_F(SharedFiles, ARunThatFailsBeforeItsFirstRecordLeavesNothing) {
  if (shell("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  writeEntries(2);
  struct Row {
    const char* what;
    const char* fault;  // strace's options
    int exitStatus;
  };
  const Row rows[] = {
      {"the first entry cannot be read",
       "-P QMODEM.FON -e trace=pread64 -e inject=pread64:error=EIO", 2},
      // The second open of the name is the one that creates the file.
      {"a signal while the files are opened",
       "-P PMCOMM.FON -e trace=openat -e inject=openat:signal=SIGTERM:when=2", 128 + 15},
  };
  auto runUnder = [&](const Row& row) {
    // Leak checking cannot run under strace.
    return runDirvex(dir.path(),
                     {.errorsApart = true,
                      .shellScript = std::string("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}") +
                                     "detect_leaks=0 strace -qq -o /dev/null " + row.fault +
                                     " \"$DIRVEX\" -q -Lto QMODEM.FON PMCOMM.FON"});
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ::unlink(dir.path("PMCOMM.FON").c_str());
    const RunResult r = runUnder(row);
    EXPECT_EQ(r.exitStatus, row.exitStatus) << r.errors;
    EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  }
  dir.write("PMCOMM.FON", "");
  EXPECT_EQ(runUnder(rows[0]).exitStatus, 2);
  EXPECT_TRUE(dir.exists("PMCOMM.FON")) << "it was there before";
}

}  // namespace
}  // namespace dirvex::testing
