// The whole conversion in-process, on a file system in memory that fails
// where each case says, compared with a model of writing each record and
// each 512-byte block of the list at the moment it is due. The model is
// worked out here from a complete run's files (the records at 122 bytes
// each, the list's line ends) and replayed through the same faults, one
// write per record or block; what the run leaves (both files, the console
// output, the exit status) must be what the model leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/fault_env.h"
#include "host/memory_env.h"
#include "run/program.h"
#include "support/fake_console.h"
#include "support/program_runner.h"
#include "support/program_test.h"
#include "support/qmodem_fixture.h"
#include "support/temp_dir.h"

namespace dirvex::testing {
namespace {

constexpr long kRecord = 122;
constexpr long kBlock = 512;
constexpr long kQmodemRecord = 118;

const std::string kOldList = "an older list\r\n";
// An older PMcomm file for appending: three records, the closing record,
// and a partial record behind it. Appending starts over its fourth record.
const std::string kOldPmcomm =
    std::string(3 * kRecord, 'o') + std::string(kRecord, '\0') + std::string(50, 't');

const char* const kMissing = "<missing>";

struct RunSetup {
  int entries = 24;  // converted entries; one empty entry stands among them
  bool list = false;
  bool append = false;
  int passwordExtra = 0;  // bytes more in every password: where the first batch ends
  BackupKind backup = BackupKind::kNone;
  // A Qmodem file named by 255 bytes, in a folder: the list's header is
  // long, and the list reaches its first block end before the PMcomm file
  // does.
  bool longSpec = false;
  std::vector<long> moreOffsets = {};  // faults here too, beside the records' and blocks' ends
};

std::string qmodemSpec(const RunSetup& s) {
  return s.longSpec ? std::string(255 - 11, 'd') + "/QMODEM.FON" : "QMODEM.FON";
}

enum class Companion { kDirectory, kLeased };

// How the disk behaves beside the faults: the room all files share, a
// file-size limit (as ulimit -f sets one), and the entry whose companion
// file cannot be opened, or 0.
struct Disk {
  std::optional<std::size_t> room = std::nullopt;
  std::optional<std::size_t> sizeLimit = std::nullopt;
  int companionAt = 0;
  Companion companion = Companion::kDirectory;
};

struct Outcome {
  std::string pmcomm;
  std::string list;
  std::string output;
  int status = 0;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "{PMcomm " << o.pmcomm.size() << " bytes, list " << o.list.size() << " bytes, status "
       << o.status << ", output tail \""
       << o.output.substr(o.output.size() > 120 ? o.output.size() - 120 : 0) << "\"}";
}

std::string qmodemBytes(const RunSetup& s) {
  const int entries = s.entries;
  // Names with trailing blanks and passwords of several lengths make list
  // lines of several lengths.
  std::string bytes;
  for (int i = 1; i <= entries; ++i) {
    if (i == 3) bytes += QmodemRecord::empty().bytes();
    std::string name = "Board" + std::to_string(i);
    name.resize(27, ' ');
    const std::string password(static_cast<std::size_t>(8 + i % 7 + s.passwordExtra),
                               static_cast<char>('a' + i % 26));
    bytes += QmodemRecord(name).password(password).companion(static_cast<std::int16_t>(i)).bytes();
  }
  return bytes;
}

// The files a run starts from.
void prepare(MemoryEnv& disk, const RunSetup& s) {
  if (s.longSpec) disk.makeDirectory(qmodemSpec(s).substr(0, 255 - 11));
  disk.put(qmodemSpec(s), qmodemBytes(s));
  disk.put("PASWORDS.LST", kOldList, 0600);
  if (s.append) disk.put("PMCOMM.FON", kOldPmcomm);
}

Outcome outcomeOn(const MemoryEnv& disk, std::string output, int status) {
  return Outcome{disk.contents("PMCOMM.FON").value_or(kMissing),
                 disk.contents("PASWORDS.LST").value_or(kMissing), std::move(output), status};
}

// Runs the program in-process on `disk` through `faults`.
Outcome runOn(MemoryEnv& disk, FaultEnv& faults, const RunSetup& s) {
  FakeConsole console;
  GivenAnswers given;
  given.listWanted = s.list;
  given.translateScripts = true;
  given.appendMode = s.append;
  given.qmodemSpec = qmodemSpec(s);
  given.pmcommSpec = "PMCOMM.FON";
  given.backup.kind = s.backup;
  const int status = runProgram(console, given, nullptr, faults);
  EXPECT_EQ(disk.openCount(), 0u) << "a descriptor was left open";
  return outcomeOn(disk, console.output, status);
}

Outcome run(const RunSetup& s, const std::vector<Fault>& faultList,
            std::vector<FaultEnv::Firing>* firings = nullptr, const Disk& how = {}) {
  MemoryEnv disk;
  prepare(disk, s);
  if (how.companionAt != 0) {
    const std::string spec = qmodemSpec(s);
    const std::string name = spec.substr(0, spec.size() - 3) + std::to_string(how.companionAt);
    if (how.companion == Companion::kDirectory) disk.makeDirectory(name);
    if (how.companion == Companion::kLeased) {
      disk.put(name, "");
      disk.leaseElsewhere(name);
    }
  }
  disk.setRoom(how.room);
  disk.setFileSizeLimit(how.sizeLimit);
  FaultEnv faults(disk, faultList);
  Outcome o = runOn(disk, faults, s);
  if (firings) *firings = faults.firings();
  return o;
}

// What a complete run left, and where its parts lie.
struct CompleteRun {
  Outcome outcome;
  std::string dialogue;         // the output up to the summary
  long start = 0;               // where the run's first record lies
  std::vector<long> listAfter;  // the list's length after entry i (0: the header)
};

CompleteRun completeRun(const RunSetup& s) {
  CompleteRun full{run(s, {})};
  const Outcome& o = full.outcome;
  EXPECT_EQ(o.status, 0) << o.output;
  const std::string tail = summary(s.entries + 1, s.entries, (s.append ? 3 : 0) + s.entries);
  EXPECT_TRUE(o.output.ends_with(tail)) << o.output;
  full.dialogue = o.output.substr(0, o.output.size() - tail.size());
  full.start = s.append ? 3 * kRecord : 0;
  const std::string header = listHeader(qmodemSpec(s));
  full.listAfter.push_back(static_cast<long>(header.size()));
  if (s.list) {
    EXPECT_TRUE(o.list.starts_with(header));
    // Every entry has a password: one line each.
    for (std::size_t at = header.size(); at < o.list.size();) {
      at = o.list.find("\r\n", at) + 2;
      full.listAfter.push_back(static_cast<long>(at));
    }
  } else {
    full.listAfter.assign(static_cast<std::size_t>(s.entries + 1), full.listAfter[0]);
  }
  EXPECT_EQ(full.listAfter.size(), static_cast<std::size_t>(s.entries + 1));
  return full;
}

bool lackOfRoom(int errnum) { return errnum == ENOSPC || errnum == EDQUOT || errnum == EFBIG; }

// What a user is told of a write that fails with `errnum`: the error's
// text, and the short message that comes with the restart (exit status 1),
// or nullptr for the fatal report (2). Lack of room is "Disk full!", a
// refused write (as a full FAT disk refuses it) a path not found, an I/O
// error the fatal report.
struct Told {
  const char* text;
  const std::string* restart;
};
Told toldFor(int errnum) {
  if (lackOfRoom(errnum)) return {"Disk full", &kDiskFull};
  if (errnum == EPERM) return {"Path/File access error", &kNotFound};
  return {"Device I/O error", nullptr};
}

std::string fatalReport(const std::string& text, int line, const char* address) {
  return "\r\n" + text + " in line " + std::to_string(line) + " of module DIRVEX   at address " +
         address + "\r\n";
}

constexpr const char* kEntryWrite = "2201:0030";
constexpr const char* kClosingWrite = "2201:0040";
constexpr const char* kListWrite = "3101:0020";

// One write of writing each at once.
struct Unit {
  enum Kind { kRecordWrite, kClosing, kBlockWrite, kLastText } kind;
  const char* file;
  long offset;
  long size;
  int entry;  // the entry it belongs to (records, blocks)
};

// The writes of writing each at once, in their order: each record, each
// list block as soon as it is full, the closing record, the list's last
// text at its close.
std::vector<Unit> eachAtOnce(const RunSetup& s, const CompleteRun& full) {
  std::vector<Unit> units;
  for (int i = 1; i <= s.entries; ++i) {
    units.push_back({Unit::kRecordWrite, "PMCOMM.FON", full.start + (i - 1) * kRecord, kRecord, i});
    if (!s.list) continue;
    const long before = full.listAfter[static_cast<std::size_t>(i - 1)];
    const long after = full.listAfter[static_cast<std::size_t>(i)];
    for (long b = before / kBlock; b < after / kBlock; ++b) {
      units.push_back({Unit::kBlockWrite, "PASWORDS.LST", b * kBlock, kBlock, i});
    }
  }
  units.push_back(
      {Unit::kClosing, "PMCOMM.FON", full.start + s.entries * kRecord, kRecord, s.entries + 1});
  if (s.list) {
    const long end = full.listAfter.back();
    const long written = end / kBlock * kBlock;
    if (end > written)
      units.push_back({Unit::kLastText, "PASWORDS.LST", written, end - written, 0});
  }
  return units;
}

// Writes all of [offset, offset + size) of `bytes` to `fd` through `env`,
// again after a short count or EINTR: 0, or the errno it stopped with.
int writeAll(Env& env, int fd, const std::string& bytes, long offset, long size) {
  for (long done = 0; done < size;) {
    const ssize_t n = env.writeAt(fd, bytes.data() + offset + done,
                                  static_cast<std::size_t>(size - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += n;
  }
  return 0;
}

// The model: writing each at once through `faultList` on a disk like the
// run's, stopping at a probe that fails at entry `how.companionAt` (after
// its record), or at entry `stopAfter`'s record when it is given (a run
// that stopped there without a failing write of its own).
Outcome model(const RunSetup& s, const CompleteRun& full, const std::vector<Fault>& faultList,
              const Disk& how = {}, std::optional<int> stopAfter = std::nullopt) {
  MemoryEnv disk;
  prepare(disk, s);
  disk.setRoom(how.room);
  disk.setFileSizeLimit(how.sizeLimit);
  FaultEnv env(disk, faultList);
  const int pmcomm = env.open("PMCOMM.FON", O_RDWR | O_CREAT, 0666);
  const int list = s.list ? env.open("PASWORDS.LST", O_WRONLY | O_TRUNC, 0600) : -1;
  std::string report;
  int status = 0;
  bool stopped = false;
  // The run stops at a write that fails with `errnum`, told for `address`.
  auto fails = [&](int errnum, const char* address) {
    const Told told = toldFor(errnum);
    report = told.restart ? *told.restart : fatalReport(told.text, 1, address);
    status = told.restart ? 1 : 2;
    stopped = true;
  };
  long listTaken = full.listAfter[0];
  for (const Unit& u : eachAtOnce(s, full)) {
    if (u.kind == Unit::kLastText) break;
    if (u.kind == Unit::kRecordWrite || u.kind == Unit::kClosing) {
      if (stopAfter && u.entry > *stopAfter) {
        stopped = true;
        break;
      }
      const int errnum = writeAll(env, pmcomm, full.outcome.pmcomm, u.offset, u.size);
      if (errnum != 0) {
        fails(errnum, u.kind == Unit::kClosing ? kClosingWrite : kEntryWrite);
        break;
      }
      if (u.kind == Unit::kRecordWrite && u.entry == how.companionAt) {
        report = fatalReport(
            how.companion == Companion::kLeased ? "Permission denied" : "Path/File access error", 2,
            "3201:0010");
        status = 2;
        stopped = true;
        break;
      }
      if (u.kind == Unit::kRecordWrite) {
        listTaken = full.listAfter[static_cast<std::size_t>(u.entry)];
      }
      continue;
    }
    const int errnum = writeAll(env, list, full.outcome.list, u.offset, u.size);
    if (errnum != 0) {
      // The list is given up at once and keeps what fitted.
      (void)env.close(list);
      (void)env.close(pmcomm);
      fails(errnum, kListWrite);
      Outcome o = outcomeOn(disk, full.dialogue + report, status);
      if (!s.append && o.pmcomm.empty()) o.pmcomm = kMissing;
      return o;
    }
  }
  if (!stopped) listTaken = full.listAfter.back();
  // Closing the list writes what it still holds.
  if (s.list) {
    const long written = listTaken / kBlock * kBlock;
    if (listTaken > written) {
      const int errnum = writeAll(env, list, full.outcome.list, written, listTaken - written);
      if (errnum != 0 && stopped) {
        report += fatalReport(toldFor(errnum).text, 3, kListWrite);
        status = 2;
      } else if (errnum != 0) {
        fails(errnum, kListWrite);
      }
    }
    (void)env.close(list);
  }
  (void)env.close(pmcomm);
  Outcome o = outcomeOn(disk, stopped ? full.dialogue + report : full.outcome.output, status);
  if (!s.append && o.pmcomm.empty()) o.pmcomm = kMissing;
  return o;
}

// Offsets on both sides of every record's end and every block's end, in
// the file that fails; in a long run, of every fifth, and of each that
// lies around a batch's end (64 KiB of waiting writes).
std::vector<long> offsets(const RunSetup& s, const CompleteRun& full, const char* file) {
  std::vector<long> out;
  int n = 0;
  long waiting = 0;
  for (const Unit& u : eachAtOnce(s, full)) {
    waiting += u.size;
    const bool nearBatchEnd = waiting % 65536 < 2 * kBlock || waiting % 65536 > 65536 - 2 * kBlock;
    if (std::strcmp(u.file, file) != 0) continue;
    if (s.entries > 100 && n++ % 5 != 0 && !nearBatchEnd && u.kind != Unit::kClosing) continue;
    out.push_back(u.offset + u.size - 1);
    out.push_back(u.offset + u.size);
  }
  out.push_back(0);
  out.push_back(full.start);
  out.insert(out.end(), s.moreOffsets.begin(), s.moreOffsets.end());
  return out;
}

const RunSetup kSetups[] = {
    {.list = true},
    {},
    {.list = true, .append = true},
    {.list = true, .longSpec = true},
    // Faults in the second batch too.
    {.entries = 600,
     .moreOffsets = {537 * kRecord - 1, 537 * kRecord, 540 * kRecord + 7, 600 * kRecord,
                     601 * kRecord - 1}},
    {.entries = 600, .list = true},
    // The first batch is written when a list block is added, not a record.
    {.entries = 600, .list = true, .passwordExtra = 1},
};

std::string describe(const RunSetup& s) {
  return std::to_string(s.entries) + " entries" + (s.list ? ", list" : "") +
         (s.append ? ", append" : "") + (s.longSpec ? ", long specification" : "") +
         (s.passwordExtra ? ", passwords " + std::to_string(s.passwordExtra) + " longer" : "");
}

// Lasting faults at every record and block end: a write that stores
// nothing or the bytes before the offset, then fails with lack of room, an
// I/O error, or EPERM (as a full FAT disk refuses a write).
TEST(InProcessFaults, LastingFaultsLeaveWhatWritingEachAtOnceLeaves) {
  for (const RunSetup& s : kSetups) {
    SCOPED_TRACE(describe(s));
    const CompleteRun full = completeRun(s);
    for (const char* file : {"PMCOMM.FON", "PASWORDS.LST"}) {
      if (!s.list && std::strcmp(file, "PASWORDS.LST") == 0) continue;
      for (const int errnum : {ENOSPC, EDQUOT, EFBIG, EIO, EPERM}) {
        // The long runs meet one lack of room and the I/O error.
        if (s.entries > 100 && (errnum == EDQUOT || errnum == EFBIG || errnum == EPERM)) continue;
        for (const bool prefix : {false, true}) {
          for (const long at : offsets(s, full, file)) {
            SCOPED_TRACE(std::string(file) + " " + std::strerror(errnum) + " at " +
                         std::to_string(at) + (prefix ? ", a prefix stored" : ""));
            const std::vector<Fault> faults = {
                {.file = file, .errnum = errnum, .offset = at, .storesPrefix = prefix}};
            EXPECT_EQ(run(s, faults), model(s, full, faults));
          }
        }
      }
    }
  }
}

// Room that all files share runs out: at every size around the records'
// and blocks' ends, the run leaves what writing each at once leaves on a
// disk of that room.
TEST(InProcessFaults, RoomThatRunsOut) {
  for (const RunSetup& s : kSetups) {
    if (s.entries > 100) continue;
    SCOPED_TRACE(describe(s));
    const CompleteRun full = completeRun(s);
    const std::size_t qmodem = qmodemBytes(s).size() + (s.append ? kOldPmcomm.size() : 0);
    const std::size_t most =
        qmodem + kOldList.size() + full.outcome.pmcomm.size() + full.outcome.list.size() + 40;
    int stopped = 0;
    int completed = 0;
    for (std::size_t room = qmodem; room <= most; room += 37) {
      SCOPED_TRACE("room " + std::to_string(room));
      const Outcome want = model(s, full, {}, {.room = room});
      EXPECT_EQ(run(s, {}, nullptr, {.room = room}), want);
      ++(want.status == 0 ? completed : stopped);
    }
    EXPECT_GT(stopped, 10);
    EXPECT_GT(completed, 0);
  }
}

// Faults that change nothing: short counts, EINTR on every call.
TEST(InProcessFaults, ShortCountsAndEintrChangeNothing) {
  for (const RunSetup& s : kSetups) {
    SCOPED_TRACE(describe(s));
    const CompleteRun full = completeRun(s);
    for (const Fault& f : {
             Fault{.errnum = 0, .shortens = 100},
             Fault{.errnum = 0, .shortens = 1, .times = 50},
             Fault{.file = "PMCOMM.FON", .errnum = EINTR, .times = 20},
             Fault{.file = "PASWORDS.LST", .errnum = EINTR, .times = 20},
         }) {
      SCOPED_TRACE(f.file + " " + std::to_string(f.errnum) + " " + std::to_string(f.shortens));
      EXPECT_EQ(run(s, {f}), full.outcome);
    }
  }
}

// The record or block whose write met a fault once, by its offset.
int entryAt(const RunSetup& s, const CompleteRun& full, const std::string& file, long offset) {
  for (const Unit& u : eachAtOnce(s, full)) {
    if (file == u.file && offset >= u.offset && offset < u.offset + u.size) return u.entry;
  }
  return 0;
}

// A write that fails once and goes through when it is made again. When
// the write that met it was one record or block of its own, that is what
// writing each at once meets too. When it was a merged write: after a lack
// of room the run goes on and completes; after any other failure it is
// told all the same (for the write that met it), once every record and
// block that waited is written,
// and the run leaves what writing each at once leaves when it stops behind
// one of the entries that waited: never the closing record. The 600-entry
// runs stop in their first batch, far from the closing record.
TEST(InProcessFaults, AFaultMetOnce) {
  for (const RunSetup& s : kSetups) {
    SCOPED_TRACE(describe(s));
    const CompleteRun full = completeRun(s);
    for (const char* file : {"PMCOMM.FON", "PASWORDS.LST"}) {
      if (!s.list && std::strcmp(file, "PASWORDS.LST") == 0) continue;
      for (const int errnum : {ENOSPC, EDQUOT, EIO}) {
        if (s.entries > 100 && errnum == EDQUOT) continue;
        for (const long at : offsets(s, full, file)) {
          SCOPED_TRACE(std::string(file) + " " + std::strerror(errnum) + " once at " +
                       std::to_string(at));
          const std::vector<Fault> faults = {
              {.file = file, .errnum = errnum, .offset = at, .times = 1}};
          std::vector<FaultEnv::Firing> firings;
          const Outcome got = run(s, faults, &firings);
          if (firings.empty()) {  // no write reached the offset
            EXPECT_EQ(got, full.outcome);
            continue;
          }
          ASSERT_EQ(firings.size(), 1u);
          const FaultEnv::Firing& met = firings[0];
          bool single = false;
          for (const Unit& u : eachAtOnce(s, full)) {
            single = single || (met.file == u.file && met.start == u.offset &&
                                static_cast<long>(met.size) == u.size);
          }
          if (single) {
            EXPECT_EQ(got, model(s, full, faults));
            continue;
          }
          if (lackOfRoom(errnum)) {
            EXPECT_EQ(got, full.outcome);
            continue;
          }
          // Told, and stopped behind an entry from the one that met it on.
          EXPECT_EQ(got.status, 2);
          const int first = entryAt(s, full, met.file, *met.start);
          const long records = (static_cast<long>(got.pmcomm.size()) - full.start) / kRecord;
          const int behind = static_cast<int>(std::min<long>(records, s.entries));
          EXPECT_GE(behind, first);
          EXPECT_LE(records, s.entries) << "no closing record after a failure";
          Outcome want = model(s, full, {}, {}, behind);
          // Told for the write that met it; as the closing record's when
          // that merged write held the closing record, which the failure
          // may have come from.
          const long closing = full.start + s.entries * kRecord;
          const bool heldClosing =
              met.file == "PMCOMM.FON" && *met.start + static_cast<long>(met.size) > closing;
          want.output =
              full.dialogue +
              fatalReport("Device I/O error", 1,
                          heldClosing ? kClosingWrite
                                      : (met.file == "PMCOMM.FON" ? kEntryWrite : kListWrite));
          want.status = 2;
          EXPECT_EQ(got, want);
        }
      }
    }
  }
}

// Two faults: an I/O error once in a merged write of the PMcomm file, and
// a list that fills up for good. The first failure is the one told; the
// files are what writing each at once leaves at the full list.
TEST(InProcessFaults, TwoFaultsTellTheFirst) {
  const RunSetup s{.entries = 600, .list = true};
  const CompleteRun full = completeRun(s);
  for (const long listAt : {3 * kBlock + 10, 20 * kBlock, 40 * kBlock - 1}) {
    SCOPED_TRACE(listAt);
    const Fault listFull{.file = "PASWORDS.LST", .errnum = ENOSPC, .offset = listAt};
    const Fault ioOnce{.file = "PMCOMM.FON", .errnum = EIO, .offset = 0, .times = 1};
    const Outcome got = run(s, {ioOnce, listFull});
    const Outcome atOnce = model(s, full, {listFull});
    EXPECT_EQ(got.pmcomm, atOnce.pmcomm);
    EXPECT_EQ(got.list, atOnce.list);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.output, full.dialogue + fatalReport("Device I/O error", 1, kEntryWrite));
  }
}

// A companion probe that meets a directory at a late entry, on top of a
// lasting fault: what writing each at once leaves up to that entry.
TEST(InProcessFaults, AProbeThatFailsLate) {
  for (const RunSetup& s : kSetups) {
    if (s.entries > 100) continue;
    SCOPED_TRACE(describe(s));
    const CompleteRun full = completeRun(s);
    const Disk late{.companionAt = 20};
    EXPECT_EQ(run(s, {}, nullptr, late), model(s, full, {}, late));
    for (const long at : offsets(s, full, "PMCOMM.FON")) {
      SCOPED_TRACE(at);
      const std::vector<Fault> faults = {{.file = "PMCOMM.FON", .errnum = ENOSPC, .offset = at}};
      EXPECT_EQ(run(s, faults, nullptr, late), model(s, full, faults, late));
    }
  }
}

// A sync or close that fails at the end: told as the fatal report, every
// byte in place.
TEST(InProcessFaults, SyncAndCloseFailures) {
  const RunSetup s{.list = true};
  const CompleteRun full = completeRun(s);
  for (const Fault& f : {
           Fault{.file = "PMCOMM.FON", .op = FaultOp::kSync, .errnum = EIO},
           Fault{.file = "PASWORDS.LST", .op = FaultOp::kSync, .errnum = EIO},
           Fault{.file = "PMCOMM.FON", .op = FaultOp::kClose, .errnum = EIO},
           Fault{.file = "PASWORDS.LST", .op = FaultOp::kClose, .errnum = EIO},
       }) {
    SCOPED_TRACE(f.file + (f.op == FaultOp::kSync ? " sync" : " close"));
    const Outcome got = run(s, {f});
    EXPECT_EQ(got.pmcomm, full.outcome.pmcomm);
    EXPECT_EQ(got.list, full.outcome.list);
    EXPECT_EQ(got.status, 2);
    EXPECT_TRUE(got.output.starts_with(full.dialogue)) << got.output;
    EXPECT_NE(got.output.find("Device I/O error in line"), std::string::npos) << got.output;
  }
}

// A PMcomm file that another process holds locked is refused before
// anything changes.
TEST(InProcessFaults, ALockHeldElsewhere) {
  const RunSetup s{.list = true, .append = true};
  MemoryEnv disk;
  prepare(disk, s);
  disk.lockElsewhere("PMCOMM.FON");
  FaultEnv faults(disk);
  const Outcome got = runOn(disk, faults, s);
  EXPECT_NE(got.status, 0);
  EXPECT_EQ(got.pmcomm, kOldPmcomm);
  EXPECT_EQ(got.list, kOldList);
}

// The backups, in-process: made before the first change, in an unnamed
// file that gets its name only once complete; one that fails leaves
// nothing behind and changes nothing.
TEST(InProcessFaults, Backups) {
  const RunSetup s{.list = true, .append = true, .backup = BackupKind::kSimple};
  const CompleteRun full = completeRun(s);
  {
    MemoryEnv disk;
    prepare(disk, s);
    disk.put("PMCOMM.FON.~1~", "an older backup");
    FaultEnv faults(disk);
    RunSetup numbered = s;
    numbered.backup = BackupKind::kExisting;
    EXPECT_EQ(runOn(disk, faults, numbered), full.outcome);
    EXPECT_EQ(disk.contents("PMCOMM.FON.~2~"), kOldPmcomm);
    EXPECT_EQ(disk.contents("PASWORDS.LST~"), kOldList);
    EXPECT_EQ(disk.modeOf("PASWORDS.LST~"), 0600u);
  }
  for (const Fault& f : {
           Fault{.file = ".", .errnum = ENOSPC},  // the copy
           Fault{.file = ".", .op = FaultOp::kSync, .errnum = EIO},
           Fault{.file = ".", .errnum = ENOSPC, .call = 2},  // the list's copy
           Fault{.file = "PMCOMM.FON", .op = FaultOp::kRead, .errnum = EIO},
       }) {
    SCOPED_TRACE(std::to_string(static_cast<int>(f.op)) + " " + std::strerror(f.errnum));
    MemoryEnv disk;
    prepare(disk, s);
    FaultEnv faults(disk, {f});
    const Outcome got = runOn(disk, faults, s);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.pmcomm, kOldPmcomm);
    EXPECT_EQ(got.list, kOldList);
    for (const std::string& name : disk.names()) {
      EXPECT_FALSE(name.starts_with(".dirvex-backup")) << name;
    }
  }
}

// A Qmodem record that cannot be read: the run stops in front of that
// entry's record, as writing each at once stops there.
TEST(InProcessFaults, AQmodemRecordThatCannotBeRead) {
  for (const RunSetup& s : kSetups) {
    SCOPED_TRACE(describe(s));
    const CompleteRun full = completeRun(s);
    for (const int entry : {1, 2, 20, s.entries}) {
      SCOPED_TRACE(entry);
      // The file's record of the entry: one empty record stands at 3.
      const long record = entry < 3 ? entry : entry + 1;
      const std::vector<Fault> faults = {{.file = qmodemSpec(s),
                                          .op = FaultOp::kRead,
                                          .offset = (record - 1) * kQmodemRecord + 40}};
      Outcome want = model(s, full, {}, {}, entry - 1);
      want.output = full.dialogue + fatalReport("Device I/O error", 1, "2101:0030");
      want.status = 2;
      EXPECT_EQ(run(s, faults), want);
    }
  }
}

// Under a file-size limit (ulimit -f) on both files, at every record and
// block end of both: a write stores what lies below the limit, then fails
// with EFBIG. Also with a companion file that cannot be opened at a late
// entry (a directory, or a file that another program holds under a
// lease), and in a 2000-entry run, where the list must not run ahead of
// the records.
TEST(InProcessFaults, UnderAFileSizeLimit) {
  struct Row {
    RunSetup s;
    Disk disk = {};
    std::vector<long> only = {};  // these limits alone; none: every record and block end
  };
  const Row rows[] = {
      {{.list = true}},
      {{}},
      {{.list = true, .append = true}},
      {{.list = true, .longSpec = true}},
      {{.list = true}, {.companionAt = 20}},
      {{.append = true, .longSpec = true}, {.companionAt = 20}},
      {{.list = true}, {.companionAt = 20, .companion = Companion::kLeased}},
      {{}, {.companionAt = 1, .companion = Companion::kLeased}},
      {{.entries = 2000, .list = true}, {}, {100 * 1024, 537 * kRecord - 1, 537 * kRecord + 5}},
  };
  for (const Row& row : rows) {
    const RunSetup& s = row.s;
    SCOPED_TRACE(describe(s) + ", companion at " + std::to_string(row.disk.companionAt) +
                 (row.disk.companion == Companion::kLeased ? " leased" : ""));
    const CompleteRun full = completeRun(s);
    std::vector<std::optional<long>> limits;
    if (row.disk.companionAt != 0) limits.emplace_back(std::nullopt);
    if (row.only.empty()) {
      for (const char* file : {"PMCOMM.FON", "PASWORDS.LST"}) {
        if (!s.list && std::strcmp(file, "PASWORDS.LST") == 0) continue;
        for (const long at : offsets(s, full, file)) limits.emplace_back(at);
      }
    }
    for (const long at : row.only) limits.emplace_back(at);
    int listFirst = 0;
    for (const std::optional<long>& limit : limits) {
      SCOPED_TRACE("limit " + (limit ? std::to_string(*limit) : std::string("none")));
      Disk disk = row.disk;
      if (limit) disk.sizeLimit = static_cast<std::size_t>(*limit);
      const Outcome want = model(s, full, {}, disk);
      EXPECT_EQ(run(s, {}, nullptr, disk), want);
      // The list met the limit while the PMcomm file was still below it.
      listFirst += want.output == full.dialogue + kDiskFull && limit &&
                   static_cast<long>(want.pmcomm.size()) < *limit;
    }
    if (s.longSpec && s.list) {
      EXPECT_GT(listFirst, 0);
    }
  }
}

// A write that fails once, met by the first write of a 24-entry run, and
// goes through when it is made again. Every entry waits when that write
// is made, so after an I/O error in the PMcomm file the run stops where
// its closing record is due: every entry, no closing record, told for the
// write that failed (a write of the records between two blocks as a
// record's, one that held the closing record too, with no list, as the
// closing record's). Lack of room met that way lets the run go on. The
// list's blocks stand between records, each a write of its own, so a
// failure of the first is told as writing it at once tells it.
TEST(InProcessFaults, AFaultMetOnceByTheFirstWrite) {
  struct Row {
    const char* file;
    bool list;
    int errnum;
    const char* address;  // of the failure told, or nullptr: the run completes
  };
  for (const Row& row : {
           Row{"PMCOMM.FON", true, EIO, kEntryWrite},
           Row{"PMCOMM.FON", false, EIO, kClosingWrite},
           Row{"PMCOMM.FON", true, ENOSPC, nullptr},
           Row{"PMCOMM.FON", false, EDQUOT, nullptr},
           Row{"PASWORDS.LST", true, EIO, kListWrite},
           Row{"PASWORDS.LST", true, ENOSPC, kListWrite},
       }) {
    SCOPED_TRACE(std::string(row.file) + (row.list ? ", list, " : ", no list, ") +
                 std::strerror(row.errnum));
    const RunSetup s{.list = row.list};
    const CompleteRun full = completeRun(s);
    const std::vector<Fault> once = {
        {.file = row.file, .errnum = row.errnum, .offset = 0, .times = 1}};
    const Outcome got = run(s, once);
    if (std::strcmp(row.file, "PASWORDS.LST") == 0) {
      EXPECT_EQ(got, model(s, full, once));
      EXPECT_NE(got.status, 0);
      continue;
    }
    if (!row.address) {
      EXPECT_EQ(got, full.outcome);
      continue;
    }
    const std::string every =
        full.outcome.pmcomm.substr(0, static_cast<std::size_t>(s.entries * kRecord));
    EXPECT_EQ(got, (Outcome{every, row.list ? full.outcome.list : kOldList,
                            full.dialogue + fatalReport("Device I/O error", 1, row.address), 2}));
  }
}

// When the entries in use could take a record number beyond 32767, that is
// found out before the PMcomm file is opened or created: the refused run
// creates and changes nothing.
TEST(InProcessFaults, OverflowIsRefusedBeforeAnythingIsCreated) {
  struct Row {
    bool list;
    bool append;
    long oldRecords;  // of an existing PMCOMM.FON, or -1 for none
    long used;        // entries in use, among 32767 records
    bool overflow;
  };
  for (const Row& row : {
           Row{true, false, -1, 32767, true},
           Row{true, true, -1, 32767, true},     // appending to a file that is not there
           Row{false, true, 100, 32667, true},   // starts at record 101, behind the last one
           Row{false, true, 100, 32666, false},  //
           Row{true, false, -1, 32766, false},
       }) {
    SCOPED_TRACE(std::string(row.list ? "list" : "no list") + (row.append ? ", append " : " ") +
                 std::to_string(row.oldRecords) + " " + std::to_string(row.used));
    const RunSetup s{.list = row.list, .append = row.append};
    const std::string dialogue = completeRun(s).dialogue;
    std::string qmodem = std::string(static_cast<std::size_t>(row.used) * kQmodemRecord, '\x01');
    qmodem.resize(32767 * kQmodemRecord, '\0');
    MemoryEnv disk;
    disk.put("QMODEM.FON", qmodem);
    const std::string old(static_cast<std::size_t>(std::max(row.oldRecords, 0L) * kRecord), 'o');
    if (row.oldRecords >= 0) disk.put("PMCOMM.FON", old);
    FaultEnv faults(disk);
    const Outcome got = runOn(disk, faults, s);
    if (row.overflow) {
      EXPECT_EQ(got.status, 2);
      EXPECT_EQ(got.output, dialogue + fatalReport("Overflow", 1, "1101:0020"));
      EXPECT_EQ(got.pmcomm, row.oldRecords >= 0 ? old : kMissing);
      EXPECT_EQ(got.list, kMissing);
      std::vector<std::string> names = {"QMODEM.FON"};
      if (row.oldRecords >= 0) names.insert(names.begin(), "PMCOMM.FON");
      EXPECT_EQ(disk.names(), names) << "nothing created";
    } else {
      EXPECT_EQ(got.status, 0) << got.output;
      const long start = row.oldRecords > 0 ? row.oldRecords + 1 : 1;
      EXPECT_EQ(static_cast<long>(got.pmcomm.size()), (start + row.used) * kRecord);
    }
  }
}

// The file-size limit in memory answers every write as the system's own
// limit does (RLIMIT_FSIZE, SIGXFSZ ignored), for a file that already
// holds more bytes than the limit lets a write reach: in a child process
// that sets the limit, and in memory.
TEST(InProcessFaults, TheFileSizeLimitAnswersAsTheSystemDoes) {
  struct Write {
    long offset;
    std::size_t size;
  };
  const Write writes[] = {{0, 500}, {900, 200}, {999, 1}, {1000, 10}, {1100, 1}, {1000, 0}};
  const std::string old(1200, 'o');
  const std::string bytes(500, 'w');
  constexpr rlim_t kLimit = 1000;
  struct Answer {
    ssize_t result;
    int errnum;
    bool operator==(const Answer&) const = default;
  };
  TempDir dir;
  dir.write("f", old);
  int answers[2];
  ASSERT_EQ(::pipe(answers), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { kLimit, kLimit };
    const int fd = ::open(dir.path("f").c_str(), O_RDWR);
    if (fd < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
    for (const Write& w : writes) {
      Answer a{::pwrite(fd, bytes.data(), w.size, w.offset), 0};
      a.errnum = a.result < 0 ? errno : 0;
      if (::write(answers[1], &a, sizeof a) != static_cast<ssize_t>(sizeof a)) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(answers[1]);
  MemoryEnv disk;
  disk.put("f", old);
  disk.setFileSizeLimit(kLimit);
  const int fd = disk.open("f", O_RDWR, 0);
  for (const Write& w : writes) {
    SCOPED_TRACE(std::to_string(w.size) + " bytes at " + std::to_string(w.offset));
    Answer system{};
    ASSERT_EQ(::read(answers[0], &system, sizeof system), static_cast<ssize_t>(sizeof system));
    Answer memory{disk.writeAt(fd, bytes.data(), w.size, w.offset), 0};
    memory.errnum = memory.result < 0 ? errno : 0;
    EXPECT_EQ(memory.result, system.result);
    EXPECT_EQ(memory.errnum, system.errnum);
  }
  ::close(answers[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(disk.contents("f"), dir.read("f"));
  EXPECT_EQ(disk.close(fd), 0);
}

// A file that another process holds under a write lease refuses an open
// that must not block at once, in memory as on the system.
TEST(InProcessFaults, ALeaseAnswersAsTheSystemDoes) {
  TempDir dir;
  dir.write("f", "leased");
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    ::signal(SIGIO, SIG_IGN);  // told of the open that would break it
    const int fd = ::open(dir.path("f").c_str(), O_RDONLY);
    const char held = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &held, 1);
    char end = 0;
    (void)!::read(done[0], &end, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y') << "no lease taken";
  const int system = ::open(dir.path("f").c_str(), O_RDONLY | O_NONBLOCK);
  const int systemErrno = errno;
  if (system >= 0) ::close(system);
  ::close(done[1]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  MemoryEnv disk;
  disk.put("f", "leased");
  disk.leaseElsewhere("f");
  const int memory = disk.open("f", O_RDONLY | O_NONBLOCK, 0);
  const int memoryErrno = errno;
  EXPECT_EQ(memory, -1);
  EXPECT_EQ(system, -1);
  EXPECT_EQ(memoryErrno, systemErrno);
  EXPECT_EQ(systemErrno, EAGAIN);
}

}  // namespace
}  // namespace dirvex::testing
