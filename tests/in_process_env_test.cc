// What the program does with standard input, FIFOs and refused access, run
// in-process on a file system in memory: --show, the conversion with its
// Qmodem file on standard input, a PMcomm file that is a FIFO, and runs as
// a user who is not root. The messages and statuses are those the real
// program gives on the real system; the expected files are built from the
// record layout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/memory_env.h"
#include "run/program.h"
#include "show/show_run.h"
#include "support/fake_console.h"
#include "support/pmcomm_fixture.h"
#include "support/program_runner.h"
#include "support/qmodem_fixture.h"

namespace dirvex::testing {
namespace {

using Input = MemoryEnv::Input;

// ---------------------------------------------------------------------------
// The file system in memory answers as the system does.

TEST(MemoryEnvAccess, AUserWhoIsNotRootIsRefusedWhatTheModeForbids) {
  struct Row {
    const char* what;
    bool unprivileged;
    std::function<int(MemoryEnv&)> call;  // -1 with errno, or what the call gives
    int errnum;                           // 0: the call succeeds
  };
  auto opens = [](const char* name, int flags) {
    return [name, flags](MemoryEnv& env) {
      const int fd = env.open(name, flags, 0644);
      if (fd >= 0) (void)env.close(fd);
      return fd;
    };
  };
  auto accessible = [](const char* name, int mode) {
    return [name, mode](MemoryEnv& env) { return env.accessible(name, mode); };
  };
  struct stat st {};
  const Row rows[] = {
      {"write a 0444 file", true, opens("RO", O_WRONLY), EACCES},
      {"read and write a 0444 file", true, opens("RO", O_RDWR), EACCES},
      {"read a 0444 file", true, opens("RO", O_RDONLY), 0},
      {"read a 0200 file", true, opens("WO", O_RDONLY), EACCES},
      {"write a 0200 file", true, opens("WO", O_WRONLY), 0},
      {"create in a 0555 folder", true, opens("ro/NEW", O_WRONLY | O_CREAT), EACCES},
      {"write a 0644 file in a 0555 folder", true, opens("ro/OLD", O_WRONLY), 0},
      {"create in a 0755 folder", true, opens("rw/NEW", O_WRONLY | O_CREAT), 0},
      {"open in a 0600 folder", true, opens("nx/OLD", O_RDONLY), EACCES},
      {"stat in a 0600 folder", true, [&](MemoryEnv& env) { return env.nameStatus("nx/OLD", &st); },
       EACCES},
      {"remove from a 0555 folder", true, [](MemoryEnv& env) { return env.unlink("ro/OLD"); },
       EACCES},
      {"rename into a 0555 folder", true,
       [](MemoryEnv& env) { return env.rename("RO", "ro/RO", false); }, EACCES},
      {"write access to a 0444 file", true, accessible("RO", W_OK), EACCES},
      {"read access to a 0444 file", true, accessible("RO", R_OK), 0},
      {"read access to a 0200 file", true, accessible("WO", R_OK), EACCES},
      {"adding a name to a 0555 folder", true, accessible("ro", W_OK | X_OK), EACCES},
      {"a file in a 0600 folder", true, accessible("nx/OLD", R_OK), EACCES},
      {"a missing file", true, accessible("MISSING", R_OK), ENOENT},
      // Root may do all of it.
      {"root writes a 0444 file", false, opens("RO", O_WRONLY), 0},
      {"root reads a 0200 file", false, opens("WO", O_RDONLY), 0},
      {"root creates in a 0555 folder", false, opens("ro/NEW", O_WRONLY | O_CREAT), 0},
      {"root's write access to a 0444 file", false, accessible("RO", W_OK), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MemoryEnv env;
    env.put("RO", "old", 0444);
    env.put("WO", "old", 0200);
    for (const char* folder : {"ro", "rw", "nx"}) {
      env.makeDirectory(folder);
      env.put(std::string(folder) + "/OLD", "old");
    }
    env.setMode("ro", 0555);
    env.setMode("nx", 0600);
    env.setUnprivileged(row.unprivileged);
    errno = 0;
    const int result = row.call(env);
    if (row.errnum == 0) {
      EXPECT_GE(result, 0) << std::strerror(errno);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(errno, row.errnum) << std::strerror(errno);
    }
    EXPECT_EQ(env.contents("RO"), "old");
    EXPECT_EQ(env.openCount(), 0u);
  }
}

TEST(MemoryEnvStreams, FifosAndStandardInputAsTheSystemHasThem) {
  MemoryEnv env;
  env.makeFifoWithoutReader("NOBODY");
  env.makeFifoWrittenWith("FED", "abc");
  env.makeFifo("READ");
  // No reader: an open for writing is refused at once; one for reading
  // finds the end.
  EXPECT_EQ(env.open("NOBODY", O_WRONLY | O_NONBLOCK, 0), -1);
  EXPECT_EQ(errno, ENXIO);
  const int none = env.open("NOBODY", O_RDONLY | O_NONBLOCK, 0);
  ASSERT_GE(none, 0);
  char buffer[8] = {};
  EXPECT_EQ(env.read(none, buffer, sizeof buffer), 0);
  // A writer's bytes are read once, without byte positions.
  const int fed = env.open("FED", O_RDONLY | O_NONBLOCK, 0);
  EXPECT_EQ(env.readAt(fed, buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(errno, ESPIPE);
  EXPECT_EQ(env.read(fed, buffer, 2), 2);
  EXPECT_EQ(env.read(fed, buffer + 2, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(env.read(fed, buffer, sizeof buffer), 0);
  // A reader takes what is written.
  const int read = env.open("READ", O_WRONLY | O_NONBLOCK, 0);
  ASSERT_GE(read, 0);
  EXPECT_EQ(env.write(read, "xyz", 3), 3);
  EXPECT_EQ(env.fifoTaken("READ"), "xyz");
  for (const int fd : {none, fed, read}) EXPECT_EQ(env.close(fd), 0);

  // Standard input: closed until the test sets it.
  EXPECT_EQ(env.duplicateStandardInput(), -1);
  EXPECT_EQ(errno, EBADF);
  struct stat st {};
  const struct {
    Input kind;
    mode_t type;
    bool terminal;
    off_t position;
  } kinds[] = {{Input::kRegularFile, S_IFREG, false, 0},
               {Input::kPipe, S_IFIFO, false, -1},
               {Input::kTerminal, S_IFCHR, true, 0}};
  for (const auto& kind : kinds) {
    env.setStandardInput("in", kind.kind);
    const int fd = env.duplicateStandardInput();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(env.fileStatus(fd, &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, kind.type);
    EXPECT_EQ(env.isTerminal(fd), kind.terminal);
    EXPECT_EQ(env.isTerminal(STDIN_FILENO), kind.terminal);
    EXPECT_EQ(env.position(fd), kind.position);
    if (!kind.terminal) {
      EXPECT_EQ(env.read(fd, buffer, sizeof buffer), 2);
      EXPECT_EQ(std::string(buffer, 2), "in");
    }
    EXPECT_EQ(env.close(fd), 0);
  }
  EXPECT_EQ(env.openCount(), 0u);
}

// ---------------------------------------------------------------------------
// --show

// One Qmodem entry and how --show lists its record number and name.
const std::string kNodeQmodem = QmodemRecord("Node").bytes();
const std::string kNodeListing =
    "Record  Name\n     1  Node\nQmodem directory: 1 entry shown, 0 empty records.\n";

struct ShowRun {
  int status = 0;
  std::string output;
  std::string errors;
};

ShowRun show(MemoryEnv& disk, const std::vector<std::string>& files) {
  ShowOptions options;
  options.requested = true;
  EXPECT_TRUE(takeShowOption(kFieldsOptionCode, "record,name", options));
  options.files = files;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ShowRun r;
  r.status = runShow(options, disk);
  r.errors = ::testing::internal::GetCapturedStderr();
  r.output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(disk.openCount(), 0u) << "a descriptor was left open";
  return r;
}

TEST(InProcessShow, FilesStandardInputAndFifos) {
  struct Row {
    const char* what;
    std::function<void(MemoryEnv&)> prepare;
    std::vector<std::string> files;
    std::string output;
    std::string errors;  // empty: the listing succeeds
  };
  const Row rows[] = {
      {"a file", [](MemoryEnv& d) { d.put("Q.FON", kNodeQmodem); }, {"Q.FON"}, kNodeListing, ""},
      {"- from a pipe",
       [](MemoryEnv& d) { d.setStandardInput(kNodeQmodem, Input::kPipe); },
       {"-"},
       kNodeListing,
       ""},
      {"- from a redirected file",
       [](MemoryEnv& d) { d.setStandardInput(kNodeQmodem, Input::kRegularFile); },
       {"-"},
       kNodeListing,
       ""},
      {"a FIFO and its writer",
       [](MemoryEnv& d) { d.makeFifoWrittenWith("F.FON", kNodeQmodem); },
       {"F.FON"},
       kNodeListing,
       ""},
      {"- from a terminal",
       [](MemoryEnv& d) { d.setStandardInput("", Input::kTerminal); },
       {"-"},
       "",
       "dirvex: -: is a terminal\n"},
      // An empty stream is a producer that failed; an empty regular file is
      // an empty directory.
      {"- from an empty pipe",
       [](MemoryEnv& d) { d.setStandardInput("", Input::kPipe); },
       {"-"},
       "",
       "dirvex: -: no data\n"},
      {"a FIFO whose writer wrote nothing",
       [](MemoryEnv& d) { d.makeFifoWrittenWith("F", ""); },
       {"F"},
       "",
       "dirvex: F: no data\n"},
      {"- from an empty redirected file",
       [](MemoryEnv& d) { d.setStandardInput("", Input::kRegularFile); },
       {"-"},
       "Record  Name\nQmodem directory: 0 entries shown, 0 empty records.\n",
       ""},
      {"a file the user may not read",
       [](MemoryEnv& d) {
         d.put("QMODEM.FON", kNodeQmodem, 0);
         d.setUnprivileged(true);
       },
       {"QMODEM.FON"},
       "",
       "dirvex: QMODEM.FON: Permission denied\n"},
      {"a file in a folder the user may not search",
       [](MemoryEnv& d) {
         d.makeDirectory("closed");
         d.put("closed/Q.FON", kNodeQmodem);
         d.setMode("closed", 0600);
         d.setUnprivileged(true);
       },
       {"closed/Q.FON"},
       "",
       "dirvex: closed/Q.FON: Permission denied\n"},
      // 32768 Qmodem records of zeros, more than record numbers reach.
      {"a file too large for a directory",
       [](MemoryEnv& d) { d.put("BIG.FON", std::string(32768 * 118, '\0')); },
       {"BIG.FON"},
       "",
       "dirvex: BIG.FON: more than 32767 records: not a dialing directory\n"},
      {"a pipe too large for a directory",
       [](MemoryEnv& d) { d.setStandardInput(std::string(32768 * 118, '\0'), Input::kPipe); },
       {"-"},
       "",
       "dirvex: -: more than 32767 records: not a dialing directory\n"},
      {"standard input among files, a missing file and a folder",
       [](MemoryEnv& d) {
         d.put("Q.FON", kNodeQmodem);
         d.makeDirectory("DIR.FON");
         d.setStandardInput(kNodeQmodem, Input::kPipe);
       },
       {"-", "MISSING.FON", "DIR.FON", "Q.FON"},
       "==> - <==\n" + kNodeListing +
           "\n==> MISSING.FON <==\n\n==> DIR.FON <==\n\n==> Q.FON <==\n" + kNodeListing,
       "dirvex: MISSING.FON: No such file or directory\ndirvex: DIR.FON: Is a directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MemoryEnv disk;
    row.prepare(disk);
    const std::vector<std::string> before = disk.names();
    const ShowRun r = show(disk, row.files);
    EXPECT_EQ(r.status, row.errors.empty() ? 0 : 2);
    EXPECT_EQ(r.output, row.output);
    EXPECT_EQ(r.errors, row.errors);
    EXPECT_EQ(disk.names(), before) << "--show changes nothing";
  }
}

// ---------------------------------------------------------------------------
// The conversion

// Five entries with passwords, an empty record among them.
std::string fiveEntries() {
  std::string bytes;
  for (int i = 1; i <= 5; ++i) {
    if (i == 3) bytes += QmodemRecord::empty().bytes();
    bytes += QmodemRecord("Board " + std::to_string(i)).password("pw" + std::to_string(i)).bytes();
  }
  return bytes;
}

// What they convert to, the closing record behind them.
std::string fiveRecords() {
  std::string out;
  for (int i = 1; i <= 5; ++i) out += PmcommRecord("Board " + std::to_string(i)).bytes();
  return out + closingRecord();
}

struct InProcessRun {
  int status = 0;
  std::string output;  // the console
  std::string errors;  // what goes apart: standard error and the handler's lines
};

// Runs the program in-process as `dirvex -q[--dry-run] KEYS QMODEM PMCOMM`
// would: KEYS answers the three questions (y/n, t/b, a/o).
InProcessRun convert(MemoryEnv& disk, const std::string& keys, const std::string& qmodem,
                     const std::string& pmcomm, bool dryRun = false) {
  GivenAnswers given;
  given.listWanted = keys[0] == 'y';
  given.translateScripts = keys[1] == 't';
  given.appendMode = keys[2] == 'a';
  given.qmodemSpec = qmodem;
  given.pmcommSpec = pmcomm;
  given.quiet = true;
  given.dryRun = dryRun;
  FakeConsole console;
  FakeConsole diagnostics;
  ::testing::internal::CaptureStderr();
  InProcessRun r;
  r.status = runProgram(console, given, &diagnostics, disk);
  r.errors = ::testing::internal::GetCapturedStderr() + diagnostics.output;
  r.output = console.output;
  EXPECT_EQ(disk.openCount(), 0u) << "a descriptor was left open";
  return r;
}

// The Qmodem file read from a stream: standard input ("-") or a FIFO.
TEST(InProcessConversion, TheQmodemFileFromAStream) {
  using Give = std::function<void(MemoryEnv&, const std::string&)>;
  auto input = [](Input kind) -> Give {
    return [kind](MemoryEnv& d, const std::string& bytes) { d.setStandardInput(bytes, kind); };
  };
  const Give fifo = [](MemoryEnv& d, const std::string& bytes) {
    d.makeFifoWrittenWith("f", bytes);
  };
  struct Row {
    const char* what;
    const char* spec;
    Give give;
    std::string bytes;
    int status;
    std::string errors;
  };
  const Row rows[] = {
      {"a pipe", "-", input(Input::kPipe), fiveEntries(), 0, ""},
      {"a redirected file", "-", input(Input::kRegularFile), fiveEntries(), 0, ""},
      {"a FIFO and its writer", "f", fifo, fiveEntries(), 0, ""},
      // An empty regular file is an empty directory; an empty stream is no
      // directory, and a terminal no file of records.
      {"an empty redirected file", "-", input(Input::kRegularFile), "", 0, ""},
      {"an empty pipe", "-", input(Input::kPipe), "", 1, "dirvex: -: no data\n" + kNotFound},
      {"a FIFO whose writer wrote nothing", "f", fifo, "", 1, "dirvex: f: no data\n" + kNotFound},
      {"a terminal", "-", input(Input::kTerminal), "", 1, "dirvex: -: is a terminal\n" + kNotFound},
  };
  const std::string oldPmcomm = PmcommRecord("Old").bytes() + closingRecord();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The same bytes as a named file: what the stream must convert to,
    // but for the list's header, which names the file.
    MemoryEnv named;
    named.put("IN.FON", row.bytes);
    named.put("PMCOMM.FON", oldPmcomm);
    const InProcessRun byName = convert(named, "yto", "IN.FON", "PMCOMM.FON");
    ASSERT_EQ(byName.status, 0) << byName.errors;

    MemoryEnv disk;
    row.give(disk, row.bytes);
    disk.put("PMCOMM.FON", oldPmcomm);
    // A directory read from a stream has no companion files: a folder
    // where the first entry's would be is never looked at (a name without
    // a period has its folder as its base name).
    disk.makeDirectory("0");
    const InProcessRun r = convert(disk, "yto", row.spec, "PMCOMM.FON");
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.errors, row.errors);
    if (row.status == 0) {
      EXPECT_EQ(disk.contents("PMCOMM.FON"), named.contents("PMCOMM.FON"));
      const std::string list = named.contents("PASWORDS.LST").value_or("");
      EXPECT_EQ(disk.contents("PASWORDS.LST"),
                listHeader(row.spec) + list.substr(listHeader("IN.FON").size()));
    } else {
      EXPECT_EQ(disk.contents("PMCOMM.FON"), oldPmcomm);
      EXPECT_EQ(disk.contents("PASWORDS.LST"), std::nullopt);
    }
  }
  // The records themselves, from the layout.
  MemoryEnv disk;
  disk.setStandardInput(fiveEntries(), Input::kPipe);
  ASSERT_EQ(convert(disk, "nto", "-", "PMCOMM.FON").status, 0);
  EXPECT_EQ(disk.contents("PMCOMM.FON"), fiveRecords());
}

TEST(InProcessConversion, APmcommFifoWithAndWithoutAReader) {
  {
    SCOPED_TRACE("a reader");
    MemoryEnv disk;
    disk.put("QMODEM.FON", fiveEntries());
    disk.makeFifo("P.FON");
    const InProcessRun r = convert(disk, "nto", "QMODEM.FON", "P.FON");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(disk.fifoTaken("P.FON"), fiveRecords());
  }
  // Without a reader the open is refused at once, nothing is written and
  // nothing is created.
  struct Row {
    const char* fifo;
    const char* keys;
  };
  for (const Row& row :
       {Row{"PMCOMM.FON", "nto"}, Row{"PMCOMM.FON", "nta"}, Row{"PASWORDS.LST", "yto"}}) {
    SCOPED_TRACE(std::string(row.fifo) + " " + row.keys);
    for (const bool dryRun : {false, true}) {
      MemoryEnv disk;
      disk.put("QMODEM.FON", fiveEntries());
      disk.makeFifoWithoutReader(row.fifo);
      const std::vector<std::string> before = disk.names();
      const InProcessRun r = convert(disk, row.keys, "QMODEM.FON", "PMCOMM.FON", dryRun);
      if (dryRun) {
        // A preview does not see a FIFO's reader: it goes on.
        EXPECT_EQ(r.status, 0) << r.errors;
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.errors.ends_with(kNotFound)) << r.errors;
        EXPECT_EQ(r.output, "");
      }
      EXPECT_EQ(disk.names(), before);
      EXPECT_EQ(disk.fifoTaken(row.fifo), "");
    }
  }
}

// As a user who is not root: files whose mode refuses the run are left as
// they are, with the messages and statuses of the real system's runs; a
// preview stops where the run stops, with the same diagnostics.
TEST(InProcessConversion, AccessRefusedByTheMode) {
  struct Row {
    const char* what;
    std::function<void(MemoryEnv&)> prepare;
    const char* keys;
    const char* pmcomm;
    int status;
    std::string errorsEnd;
    std::string pmcommLeft;  // PMCOMM.FON after the run
  };
  const std::string old = PmcommRecord("Old").bytes() + closingRecord();
  const char* const kMissing = "<missing>";
  const Row rows[] = {
      {"a read-only PMcomm file, overwritten",
       [&](MemoryEnv& d) { d.put("PMCOMM.FON", old, 0444); }, "nbo", "PMCOMM.FON", 1, kNotFound,
       old},
      {"a read-only PMcomm file, appended to",
       [&](MemoryEnv& d) { d.put("PMCOMM.FON", old, 0444); }, "nba", "PMCOMM.FON", 1, kNotFound,
       old},
      {"a write-only PMcomm file", [&](MemoryEnv& d) { d.put("PMCOMM.FON", old, 0200); }, "nbo",
       "PMCOMM.FON", 1, kNotFound, old},
      {"a read-only list", [](MemoryEnv& d) { d.put("PASWORDS.LST", "old list", 0444); }, "yto",
       "PMCOMM.FON", 1, kNotFound, kMissing},
      {"a folder without write permission",
       [](MemoryEnv& d) {
         d.makeDirectory("ro");
         d.setMode("ro", 0555);
       },
       "nto", "ro/PMCOMM.FON", 1, kNotFound, kMissing},
      {"a companion file that cannot be read", [](MemoryEnv& d) { d.put("QMODEM.0", "", 0); },
       "yto", "PMCOMM.FON", 2,
       "Path/File access error in line 2 of module DIRVEX   at address 3201:0010\r\n",
       PmcommRecord("Board 1").bytes()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InProcessRun results[2];
    for (const bool dryRun : {false, true}) {
      MemoryEnv disk;
      disk.put("QMODEM.FON", fiveEntries());
      row.prepare(disk);
      disk.setUnprivileged(true);
      const std::optional<std::string> list = disk.contents("PASWORDS.LST");
      InProcessRun& r = results[dryRun ? 1 : 0];
      r = convert(disk, row.keys, "QMODEM.FON", row.pmcomm, dryRun);
      EXPECT_EQ(r.status, row.status) << r.errors;
      EXPECT_EQ(disk.contents("QMODEM.FON"), fiveEntries());
      // A list that was there stays as it was; a preview makes none.
      if (list || dryRun) {
        EXPECT_EQ(disk.contents("PASWORDS.LST"), list);
      }
      if (!dryRun) {
        EXPECT_TRUE(r.errors.ends_with(row.errorsEnd)) << r.errors;
        EXPECT_EQ(disk.contents(row.pmcomm).value_or(kMissing), row.pmcommLeft);
      }
    }
    EXPECT_EQ(results[1].errors, results[0].errors);
  }
}

}  // namespace
}  // namespace dirvex::testing
