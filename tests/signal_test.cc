// A signal that ends the program while it writes the files, and a standard
// output that fails then: the run stops between two entries with its
// writes settled, as a failing run stops, or goes on to its end without the
// console. The password list is a FIFO that the test reads, so that the run
// waits in the middle of the conversion for as long as the test wants.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/program_test.h"

namespace dirvex::testing {
namespace {

constexpr int kEntries = 2000;  // their list lines are far more than a FIFO holds
constexpr long kRecord = 122;
constexpr std::size_t kBlock = 512;  // the list is written in blocks of this size
constexpr int kListHeaderLines = 2;

// The complete list `list` cut behind the line of the `records`th entry.
std::string cutBehindEntry(const std::string& list, long records) {
  std::size_t end = 0;
  for (long line = 0; line < kListHeaderLines + records && end < list.size(); ++line) {
    end = list.find('\n', end) + 1;
  }
  return list.substr(0, end);
}

class WhileTheFilesAreWritten : public ProgramTest {
 protected:
  void SetUp() override {
    std::string qmodem;
    for (int i = 1; i <= kEntries; ++i) {
      const std::string n = std::to_string(i);
      qmodem += QmodemRecord("Board " + n).password("secret" + n).bytes();
    }
    writeQmodem(qmodem);
    // What a complete run leaves.
    RunResult complete = run(answers("yto"));
    ASSERT_EQ(complete.exitStatus, 0) << complete.output;
    pmcomm_ = file("PMCOMM.FON");
    list_ = file("PASWORDS.LST");
    ASSERT_EQ(::unlink(dir.path("PMCOMM.FON").c_str()), 0);
    ASSERT_EQ(::unlink(dir.path("PASWORDS.LST").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.path("PASWORDS.LST").c_str(), 0600), 0);
    listReader_ = ::open(dir.path("PASWORDS.LST").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(listReader_, 0);
    dir.write("answers", answers("yto"));
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (listReader_ >= 0) ::close(listReader_);
    ProgramTest::TearDown();
  }

  // Starts the program with the answers on standard input, or all of them
  // on the command line, and standard output on `out` (standard error
  // there too, or on `err`).
  // A `fileSizeLimit` of 0 or more limits the files the run writes.
  void start(int out, bool onCommandLine = false, int err = -1, long fileSizeLimit = -1) {
    const std::string& binary = dirvexBinary(false);
    const std::string directory = dir.path();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(120);
      if (fileSizeLimit >= 0) {
        const struct rlimit limit {
          static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)
        };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
      }
      int in = ::open("answers", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err >= 0 ? err : out, 2);
      ::close_range(3, ~0U, 0);
      if (onCommandLine) {
        ::execl(binary.c_str(), "dirvex", "-lto", "QMODEM.FON", pmcommName_.c_str(),
                static_cast<char*>(nullptr));
      } else {
        ::execl(binary.c_str(), "dirvex", static_cast<char*>(nullptr));
      }
      ::_exit(122);
    }
  }

  // Waits until the list's FIFO is full: the run waits in a list write.
  bool waitListFull() {
    constexpr int kFull = 65536 - 512;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int held = 0;
      if (::ioctl(listReader_, FIONREAD, &held) == 0 && held >= kFull) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Reads the list to its end, which lets the run go on.
  std::string readList() {
    ::fcntl(listReader_, F_SETFL, 0);
    return readToEnd(listReader_);
  }

  // The exit status, or 128 + the signal that ended the program; an exit
  // status above 128 comes back negative, never taken for a signal.
  int finish() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status) > 128 ? -WEXITSTATUS(status) : WEXITSTATUS(status);
  }

  std::string listUpTo(long records) const { return cutBehindEntry(list_, records); }

  // Waits until the run waits for room in a file that nobody reads.
  bool waitStalled() const {
    const std::string wchan = "/proc/" + std::to_string(pid_) + "/wchan";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (readFile(wchan).find("poll") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static std::string readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text = readToEnd(fd);
    ::close(fd);
    return text;
  }

  std::string pmcomm_;
  std::string list_;
  std::string pmcommName_ = "PMCOMM.FON";  // with the answers on the command line
  int listReader_ = -1;
  pid_t pid_ = -1;
};

TEST_F(WhileTheFilesAreWritten, ASignalStopsTheRunBetweenTwoEntries) {
  // Ctrl-C once the dialogue is over, kill, a hang-up, a user signal: the
  // program ends by the signal, with no closing record, leaving what writing
  // each at once leaves when the list's block due behind the last record
  // written cannot be written (its reader takes nothing more until the
  // program has ended); also in a run that asks nothing.
  for (const bool onCommandLine : {false, true}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
      SCOPED_TRACE(::testing::Message()
                   << "signal " << sig << (onCommandLine ? ", answers as options" : ""));
      ::unlink(dir.path("PMCOMM.FON").c_str());
      int out = ::open(dir.path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(out, 0);
      start(out, onCommandLine);
      ::close(out);
      ASSERT_TRUE(waitListFull());
      ::kill(pid_, sig);
      EXPECT_EQ(finish(), 128 + sig);
      const std::string list = readList();
      const std::string pmcomm = file("PMCOMM.FON");
      ASSERT_EQ(pmcomm.size() % kRecord, 0U);
      const long records = static_cast<long>(pmcomm.size()) / kRecord;
      EXPECT_GT(records, 0);
      EXPECT_LT(records, kEntries);
      EXPECT_EQ(pmcomm, pmcomm_.substr(0, pmcomm.size()));  // no closing record among them
      EXPECT_EQ(list, list_.substr(0, list.size()));
      EXPECT_EQ(list.size() % kBlock, 0U);
      const std::size_t nextBlockEnd = list.size() + kBlock;
      EXPECT_LT(listUpTo(records - 1).size(), nextBlockEnd) << records << " records";
      EXPECT_GE(listUpTo(records).size(), nextBlockEnd) << records << " records";
      // The dialogue and the announcement, and nothing after them.
      if (!onCommandLine) {
        EXPECT_EQ(file("out.txt"), defaultDialogue());
      }
      EXPECT_EQ(file("out.txt").find("entries processed"), std::string::npos);
    }
  }
}

TEST_F(WhileTheFilesAreWritten, ASignalEndsARunThatWaitsOnAListNobodyReads) {
  // The list's reader stopped reading: the run waits in a write to it, and
  // an ending signal ends it within a second all the same. What the list
  // got is a prefix, with no line whose record is not written.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    ::unlink(dir.path("PMCOMM.FON").c_str());
    int out = ::open(dir.path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    start(out);
    ::close(out);
    ASSERT_TRUE(waitListFull());
    ::kill(pid_, sig);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    siginfo_t info{};
    while (std::chrono::steady_clock::now() < deadline) {
      info = {};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(info.si_pid, pid_) << "still running a second after the signal";
    EXPECT_EQ(finish(), 128 + sig);
    const std::string list = readList();
    const std::string pmcomm = file("PMCOMM.FON");
    EXPECT_EQ(pmcomm, pmcomm_.substr(0, pmcomm.size()));
    const long records = static_cast<long>(pmcomm.size()) / kRecord;
    EXPECT_LT(records, kEntries);
    EXPECT_EQ(list, list_.substr(0, list.size()));
    EXPECT_LE(list.size(), listUpTo(records).size()) << records << " records";
  }
}

// A terminal or FIFO that nobody reads, as the PMcomm file or the list:
// the run waits for room in it, and an ending signal stops the run there
// as a failed write would. The other file keeps what writing each at once
// leaves then: a list that is not the waiting file holds the line of every
// record written and no other.
TEST_F(WhileTheFilesAreWritten, ASignalWhileAFileWaitsForRoom) {
  struct Row {
    const char* what;
    bool pmcommWaits;  // else the list
    bool terminal;     // else a FIFO
  };
  for (const Row& row : {Row{"a PMcomm FIFO", true, false}, Row{"a PMcomm terminal", true, true},
                         Row{"a list terminal", false, true}}) {
    SCOPED_TRACE(row.what);
    ::unlink(dir.path("PMCOMM.FON").c_str());
    ::unlink(dir.path("P.FON").c_str());
    ::unlink(dir.path("PASWORDS.LST").c_str());
    // The file that waits, read from `reader` once the run has ended.
    int reader = -1;
    int terminal = -1;  // kept open, so that the terminal stays there
    std::string name;
    if (row.terminal) {
      reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      ASSERT_EQ(::grantpt(reader), 0);
      ASSERT_EQ(::unlockpt(reader), 0);
      name = ::ptsname(reader);
      terminal = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(terminal, 0);
      struct termios raw {};
      ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
      ::cfmakeraw(&raw);  // the bytes as written
      ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
    } else {
      name = dir.path("P.FON");
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    }
    if (row.pmcommWaits) {
      pmcommName_ = name;
    } else {
      pmcommName_ = "PMCOMM.FON";
      ASSERT_EQ(::symlink(name.c_str(), dir.path("PASWORDS.LST").c_str()), 0);
    }
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    start(out, true);
    ::close(out);
    ASSERT_TRUE(waitStalled());
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(finish(), 128 + SIGTERM);
    std::string waited;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
      waited.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(reader);
    if (terminal >= 0) ::close(terminal);

    const std::string pmcomm = row.pmcommWaits ? waited : file("PMCOMM.FON");
    const std::string list = row.pmcommWaits ? file("PASWORDS.LST") : waited;
    const long records = static_cast<long>(pmcomm.size()) / kRecord;
    EXPECT_GT(records, 0);
    EXPECT_LT(records, kEntries);
    EXPECT_EQ(pmcomm, pmcomm_.substr(0, pmcomm.size()));
    EXPECT_EQ(list, list_.substr(0, list.size()));
    if (row.pmcommWaits) {
      EXPECT_EQ(list, listUpTo(records)) << records << " records";
    } else {
      EXPECT_LE(list.size(), listUpTo(records).size()) << records << " records";
    }
  }
}

// The run stops at a full disk, and closing the list writes the last text
// of the entries whose records were written. When the list's reader takes
// nothing more, that write waits, and an ending signal that comes then
// ends the program by the signal: it is no failure of the list to report.
TEST_F(WhileTheFilesAreWritten, ASignalWhileTheListsLastTextWaits) {
  // The first entries whose list text passes what the FIFO holds (64 KiB,
  // 128 blocks): their blocks fill it, their last text does not fit. The
  // record behind them passes the file-size limit.
  constexpr std::size_t kFifo = 65536;
  long records = 0;
  while (listUpTo(records).size() <= kFifo) ++records;
  ASSERT_LT(listUpTo(records).size(), kFifo + kBlock);
  int out = ::open(dir.path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  start(out, false, -1, records * kRecord);
  ::close(out);
  ASSERT_TRUE(waitStalled());
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(finish(), 128 + SIGTERM);
  const std::string output = file("out.txt");
  EXPECT_TRUE(output.ends_with("\r\n\r\n" + kDiskFull)) << output;
  EXPECT_EQ(output.find("Interrupted"), std::string::npos) << output;
  EXPECT_EQ(readList(), listUpTo(records).substr(0, kFifo));
  EXPECT_EQ(file("PMCOMM.FON"), pmcomm_.substr(0, static_cast<std::size_t>(records * kRecord)));
}

// A short run: every write waits in the log until its last flush, where a
// PMcomm FIFO that holds less than the file stops taking them. An ending
// signal then ends the program by the signal, without the summary.
TEST_F(WhileTheFilesAreWritten, ASignalDuringTheLastWritesGivesNoSummary) {
  constexpr int kShort = 100;  // their records and list text fit in the log
  std::string qmodem;
  for (int i = 1; i <= kShort; ++i) {
    const std::string n = std::to_string(i);
    qmodem += QmodemRecord("Board " + n).password("secret" + n).bytes();
  }
  writeQmodem(qmodem);
  pmcommName_ = dir.path("P.FON");
  ASSERT_EQ(::mkfifo(pmcommName_.c_str(), 0600), 0);
  const int reader = ::open(pmcommName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  const int out = ::open(dir.path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  start(out, true);
  ::close(out);
  ASSERT_TRUE(waitStalled());
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(finish(), 128 + SIGTERM);
  const std::string pmcomm = readToEnd(reader);
  ::close(reader);
  EXPECT_GT(pmcomm.size(), 0U);
  EXPECT_LT(pmcomm.size(), static_cast<std::size_t>(kShort * kRecord));
  EXPECT_EQ(pmcomm, pmcomm_.substr(0, pmcomm.size()));
  const std::string output = file("out.txt");
  EXPECT_EQ(output.find("entries processed"), std::string::npos) << output;
  EXPECT_EQ(output.find("Interrupted"), std::string::npos) << output;
}

TEST_F(WhileTheFilesAreWritten, AFailedOutputLetsTheRunFinish) {
  // The output's reader goes away once the files are open: the run
  // finishes both files, then tells the failure on standard error and
  // ends with status 2.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  int err = ::open(dir.path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  start(pipeEnds[1], false, err);
  ::close(pipeEnds[1]);
  ::close(err);
  ASSERT_TRUE(waitListFull());
  ::close(pipeEnds[0]);
  const std::string list = readList();
  EXPECT_EQ(finish(), 2);
  EXPECT_EQ(list, list_);
  EXPECT_EQ(file("PMCOMM.FON"), pmcomm_);
  EXPECT_EQ(file("err.txt"), "dirvex: cannot write to standard output: Broken pipe\n");
}

TEST(EndingSignals, EachEndsTheProgramByItself) {
  // At the first question, waiting for a key on a pipe: each signal whose
  // default ends a process ends the program by that very signal, as a
  // caller that waits for it sees (a shell's loop stops on SIGINT).
  const std::string& binary = dirvexBinary(false);
  for (const int sig :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
        SIGPWR, SIGXCPU, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 7, SIGRTMAX}) {
    SCOPED_TRACE(sig);
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close_range(3, ~0U, 0);
      struct rlimit noCore {};
      ::setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT and SIGXCPU dump core
      ::execl(binary.c_str(), "dirvex", static_cast<char*>(nullptr));
      ::_exit(122);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string shown;
    char buf[512];
    while (shown.find("<Y/N>") == std::string::npos) {
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_NE(shown.find("<Y/N>"), std::string::npos) << shown;
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    ::close(in[1]);
    ::close(out[0]);
  }
}

// A Qmodem directory read from a FIFO whose writer neither writes nor
// closes: the read waits, and an ending signal ends the program by that
// signal, with nothing judged on the bytes read so far and no file made.
TEST(EndingSignals, ASignalWhileAQmodemStreamIsReadEndsTheRun) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.path("QMODEM.FON").c_str(), 0600), 0);
  // Opened for both ends, so that the writer's side stays open.
  const int writer = ::open(dir.path("QMODEM.FON").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string record = QmodemRecord("Board").bytes();
  ASSERT_EQ(::write(writer, record.data(), record.size()), static_cast<ssize_t>(record.size()));
  const std::string& binary = dirvexBinary(false);
  const std::string directory = dir.path();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::close_range(3, ~0U, 0);
    ::execl(binary.c_str(), "dirvex", "-Lto", "QMODEM.FON", "PMCOMM.FON",
            static_cast<char*>(nullptr));
    ::_exit(122);
  }
  // The record is taken: the run waits for more.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int held = 1;
  while (std::chrono::steady_clock::now() < deadline &&
         (::ioctl(writer, FIONREAD, &held) != 0 || held > 0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(held, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(writer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // The announcement, and nothing after it.
  const std::string output = dir.read("out.txt").value_or("<missing>");
  EXPECT_TRUE(output.ends_with("Creating PMCOMM.FON from QMODEM.FON...\r\n\r\n")) << output;
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
}

// The most entries a directory holds, each with a password, and what a
// complete run of them leaves.
class LargeConversion : public ProgramTest {
 protected:
  void SetUp() override {
    constexpr int kMost = 32766;
    std::string qmodem;
    for (int i = 1; i <= kMost; ++i) {
      qmodem += QmodemRecord("B" + std::to_string(i)).password("p" + std::to_string(i)).bytes();
    }
    writeQmodem(qmodem);
    ASSERT_EQ(run(answers("yto")).exitStatus, 0);
    fullPmcomm_ = file("PMCOMM.FON");
    fullList_ = file("PASWORDS.LST");
    ::unlink(dir.path("PMCOMM.FON").c_str());
    ::unlink(dir.path("PASWORDS.LST").c_str());
    dir.write("answers", answers("yto"));
  }

  std::string listUpTo(long records) const { return cutBehindEntry(fullList_, records); }

  std::string fullPmcomm_;
  std::string fullList_;
};

// Starts the program in `directory` on its file "answers", with standard
// output and error on /dev/null.
pid_t startOnAnswers(const std::string& directory) {
  const std::string& binary = dirvexBinary(false);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    int in = ::open("answers", O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::close_range(3, ~0U, 0);
    ::execl(binary.c_str(), "dirvex", static_cast<char*>(nullptr));
    ::_exit(122);
  }
  return pid;
}

// True while the child `pid` has not ended (it is not reaped).
bool stillRunning(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

TEST_F(LargeConversion, AKillAtAnyMomentLeavesPrefixes) {
  // SIGKILL gives the program no say: wherever it comes, each file is a
  // prefix of the complete one, and no list line stands without its
  // record. The kill comes once the PMcomm file holds its first bytes, an
  // eighth, a quarter or half of them; a kill that came too late to find
  // the run part way is made again in a new run.
  const std::string path = dir.path("PMCOMM.FON");
  const auto full = static_cast<off_t>(fullPmcomm_.size());
  for (const off_t reached : {off_t{1}, full / 8, full / 4, full / 2}) {
    SCOPED_TRACE(::testing::Message() << "killed at " << reached << " bytes");
    std::string pmcomm;
    std::string list;
    for (int attempt = 0; attempt < 5; ++attempt) {
      ::unlink(path.c_str());
      ::unlink(dir.path("PASWORDS.LST").c_str());
      const pid_t pid = startOnAnswers(dir.path());
      struct stat st {};
      while ((::stat(path.c_str(), &st) != 0 || st.st_size < reached) && stillRunning(pid)) {
      }
      ::kill(pid, SIGKILL);
      ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
      pmcomm = dir.read("PMCOMM.FON").value_or("");
      list = dir.read("PASWORDS.LST").value_or("");
      if (!pmcomm.empty() && pmcomm.size() < fullPmcomm_.size()) break;
    }
    // The kill left the files part way.
    ASSERT_FALSE(pmcomm.empty());
    ASSERT_LT(pmcomm.size(), fullPmcomm_.size());
    EXPECT_EQ(pmcomm, fullPmcomm_.substr(0, pmcomm.size()));
    EXPECT_EQ(list, fullList_.substr(0, list.size()));
    const long records = static_cast<long>(pmcomm.size()) / kRecord;
    EXPECT_LE(list.size(), listUpTo(records).size()) << records << " records";
  }
}

TEST_F(LargeConversion, ASignalLeavesFilesThatAgree) {
  // The most entries a directory holds, into regular files: wherever the
  // signal comes, the files agree with each other, and the program ends by
  // it (or has ended before it came, with both files complete).
  const pid_t pid = startOnAnswers(dir.path());
  // Once the first records are written.
  const std::string written = dir.path("PMCOMM.FON");
  auto running = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  };
  struct stat st {};
  while ((::stat(written.c_str(), &st) != 0 || st.st_size == 0) && running()) {
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string pmcomm = file("PMCOMM.FON");
  ASSERT_EQ(pmcomm.size() % kRecord, 0U);
  if (pmcomm == fullPmcomm_) {
    EXPECT_EQ(file("PASWORDS.LST"), fullList_);
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(pmcomm, fullPmcomm_.substr(0, pmcomm.size()));
    const long records = static_cast<long>(pmcomm.size()) / kRecord;
    EXPECT_EQ(file("PASWORDS.LST"), listUpTo(records)) << records << " records";
  }
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace dirvex::testing
