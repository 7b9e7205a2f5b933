// Runs that stop part way: under a file-size limit, on a disk that refuses
// a write whole or fills part way, at an I/O error, at a Qmodem record that
// cannot be read, or at a late entry's companion file that is a directory
// or held under a lease. What each leaves (both files, the console output,
// the exit status) must be what writing every record and every 512-byte
// block of the list at the moment it is due leaves. The expected outcome is
// worked out here from a complete run's files and output and the order of
// a run's steps, whatever the program buffers.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "support/lease.h"
#include "support/loop_disk.h"
#include "support/program_test.h"

namespace dirvex::testing {
namespace {

constexpr long kRecord = 122;
constexpr long kBlock = 512;  // the list is written out in blocks of this size
constexpr long kQmodemRecord = 118;
constexpr int kLateEntry = 20;

const std::string kOldList = "an older list\r\n";
// An older PMcomm file for appending: three records, the closing record,
// and a partial record behind it. Appending starts over its fourth record.
const std::string kOldPmcomm =
    std::string(3 * kRecord, 'o') + std::string(kRecord, '\0') + std::string(50, 't');

// The libraries to preload (the one that makes one file's writes or reads
// fail, behind the sanitizers' runtime where that must come first); a
// fuzzing build has none.
const char* faultLibrary() {
#ifdef DIRVEX_WRITE_FAULTS
  return DIRVEX_WRITE_FAULTS;
#else
  return nullptr;
#endif
}

// What the run tells of a failing write: the error's text, and the short
// message that comes with the restart message (exit status 1), or nullptr
// for the fatal report (2). A failure while the files are closed gets the
// fatal report whatever the error.
struct Told {
  const char* text;
  const std::string* shortMessage;
};
const Told kToldDiskFull{"Disk full", &kDiskFull};
const Told kToldNoAccess{"Path/File access error", &kNotFound};
const Told kToldIoError{"Device I/O error", nullptr};

// How the disk fails. Without a file, a file-size limit on both written
// files: a write stores what lies below the limit and then fails (EFBIG).
// With one, the preloaded library fails that file's writes that reach past
// the offset, or its reads that cover it.
struct Fault {
  const char* file = nullptr;
  bool storesNothing = false;  // a failing write stores nothing at all
  int errnum = EFBIG;
  bool reads = false;
  Told told = kToldDiskFull;
};

enum class Companion { kDirectory, kLeased };

struct Scenario {
  const char* what;
  bool list = false;
  bool append = false;
  bool longSpec = false;  // a Qmodem specification of 255 bytes: the list's header is long
  int companionAt = 0;    // the converted entry whose companion file cannot be opened, or 0
  Companion companion = Companion::kDirectory;
  Fault fault = {};
  int entries = 24;                // converted entries; one empty entry stands among them
  std::vector<long> offsets = {};  // none: on both sides of every record and block end
  int readFailsAt = 0;             // the converted entry whose record cannot be read
};

struct Outcome {
  std::string pmcomm;
  std::string list;
  std::string output;
  int exitStatus = 0;
};

// What a complete run of the scenario left, without fault or companion.
struct CompleteRun {
  std::string pmcomm;
  std::string list;
  std::string dialogue;  // the output up to the summary
  std::string output;
  long startOffset = 0;         // where the run's first record starts
  std::vector<long> listAfter;  // list length after entry i (index 0: the header)
};

// `full` where the run wrote up to byte `end`, the older file's bytes behind.
std::string writtenUpTo(const CompleteRun& full, const std::string& old, long end) {
  auto n = static_cast<std::size_t>(std::min<long>(end, static_cast<long>(full.pmcomm.size())));
  std::string bytes = full.pmcomm.substr(0, n);
  if (old.size() > n) bytes += old.substr(n);
  return bytes;
}

std::string fatalReport(const std::string& text, int lineNumber, const char* address) {
  return "\r\n" + text + " in line " + std::to_string(lineNumber) +
         " of module DIRVEX   at address " + address + "\r\n";
}

// The report of a failure in the run, and the exit status it gives.
std::pair<std::string, int> runFails(const Told& told, const char* address) {
  if (told.shortMessage) return {*told.shortMessage, 1};
  return {fatalReport(told.text, 1, address), 2};
}

constexpr const char* kEntryWrite = "2201:0030";
constexpr const char* kClosingWrite = "2201:0040";
constexpr const char* kListWrite = "3101:0020";

// What one write of [start, end) to `file` stores, and whether it fails.
struct Attempt {
  long stored;
  bool failed;
};

Attempt attempt(const Fault& f, const char* file, long start, long end, long offset) {
  if (f.reads || (f.file && std::strcmp(f.file, file) != 0) || end <= offset) {
    return {end - start, false};
  }
  return {f.storesNothing ? 0 : std::max(0L, offset - start), true};
}

Outcome expectedWrites(const Scenario& s, const CompleteRun& full, std::optional<long> offset);

// The outcome when each record is written as it comes and the list writes
// out its whole 512-byte blocks as soon as it holds them. A PMCOMM.FON the
// run made and left empty is removed again.
Outcome expected(const Scenario& s, const CompleteRun& full, std::optional<long> offset) {
  Outcome o = expectedWrites(s, full, offset);
  if (!s.append && o.pmcomm.empty()) o.pmcomm = "<missing>";
  return o;
}

Outcome expectedWrites(const Scenario& s, const CompleteRun& full, std::optional<long> offset) {
  const std::string old = s.append ? kOldPmcomm : "";
  const long at = offset.value_or(1L << 40);
  auto recordStart = [&](int i) { return full.startOffset + (i - 1) * kRecord; };
  auto pmcommWrite = [&](long start) {
    return attempt(s.fault, "PMCOMM.FON", start, start + kRecord, at);
  };
  auto listWrite = [&](long start, long end) {
    return attempt(s.fault, "PASWORDS.LST", start, end, at);
  };
  auto listBytes = [&](long length) {
    return s.list ? full.list.substr(0, static_cast<std::size_t>(length)) : kOldList;
  };
  // The run ends; closing the files writes out what the list still holds.
  auto stop = [&](long pmcommEnd, long listTaken, const std::string& report, int status) {
    Outcome o{writtenUpTo(full, old, pmcommEnd), listBytes(listTaken), full.dialogue + report,
              status};
    const long written = listTaken / kBlock * kBlock;
    if (s.list && listTaken > written) {
      const Attempt tail = listWrite(written, listTaken);
      if (tail.failed) {
        o.list = listBytes(written + tail.stored);
        o.output += fatalReport(s.fault.told.text, 3, kListWrite);
        o.exitStatus = 2;
      }
    }
    return o;
  };
  for (int i = 1; i <= s.entries + 1; ++i) {  // the last record is the closing record
    const long before = full.listAfter[static_cast<std::size_t>(i - 1)];
    if (i == s.readFailsAt) {
      return stop(recordStart(i), before, fatalReport("Device I/O error", 1, "2101:0030"), 2);
    }
    const Attempt record = pmcommWrite(recordStart(i));
    if (record.failed) {
      auto [report, status] = runFails(s.fault.told, i > s.entries ? kClosingWrite : kEntryWrite);
      return stop(recordStart(i) + record.stored, before, report, status);
    }
    if (i > s.entries) break;
    if (i == s.companionAt) {
      const char* text =
          s.companion == Companion::kLeased ? "Permission denied" : "Path/File access error";
      return stop(recordStart(i) + kRecord, before, fatalReport(text, 2, "3201:0010"), 2);
    }
    const long after = full.listAfter[static_cast<std::size_t>(i)];
    if (s.list && after / kBlock > before / kBlock) {
      const long blockStart = before / kBlock * kBlock;
      const Attempt block = listWrite(blockStart, blockStart + kBlock);
      if (block.failed) {
        // The list is closed at once and keeps what fitted.
        auto [report, status] = runFails(s.fault.told, kListWrite);
        return Outcome{writtenUpTo(full, old, recordStart(i) + kRecord),
                       listBytes(blockStart + block.stored), full.dialogue + report, status};
      }
    }
  }
  const long listEnd = full.listAfter.back();
  const long written = listEnd / kBlock * kBlock;
  if (s.list && listEnd > written) {
    const Attempt tail = listWrite(written, listEnd);
    if (tail.failed) {
      auto [report, status] = runFails(s.fault.told, kListWrite);
      return Outcome{full.pmcomm, listBytes(written + tail.stored), full.dialogue + report, status};
    }
  }
  return Outcome{full.pmcomm, listBytes(listEnd), full.output, 0};
}

class FaultEquivalence : public ProgramTest {
 protected:
  void prepare(const Scenario& s) {
    // Names with trailing blanks and long passwords make long list lines,
    // so that after a long header the list reaches its first block end
    // before the PMcomm file does.
    std::string bytes;
    for (int i = 1; i <= s.entries; ++i) {
      if (i == 3) bytes += QmodemRecord::empty().bytes();
      std::string name = "Board" + std::to_string(i);
      name.resize(27, ' ');
      std::string password(static_cast<std::size_t>(8 + i % 7), static_cast<char>('a' + i % 26));
      bytes +=
          QmodemRecord(name).password(password).companion(static_cast<std::int16_t>(i)).bytes();
    }
    spec_ = "QMODEM.FON";
    if (s.longSpec) {
      const std::string longDirectory(255 - 11, 'd');
      if (!dir.exists(longDirectory)) dir.makeDirectory(longDirectory);
      spec_ = longDirectory + "/QMODEM.FON";
    }
    ASSERT_EQ(spec_.size(), s.longSpec ? 255u : 10u);
    writeQmodem(bytes, spec_);
    companion_ = spec_.substr(0, spec_.size() - 3) + std::to_string(s.companionAt);
  }

  std::string keys(const Scenario& s) const {
    return answers(std::string(s.list ? "y" : "n") + "t" + (s.append ? "a" : "o"),
                   spec_ == "QMODEM.FON" ? "" : spec_);
  }

  // The fault at `offset`; on a disk that tells it has only 1 MiB of room
  // when `smallDisk` (the run then cannot count on room for all it writes).
  RunSettings faultSettings(const Scenario& s, std::optional<long> offset,
                            bool smallDisk = false) const {
    RunSettings settings;
    if (smallDisk) {
      settings.environment = {std::string("LD_PRELOAD=") + faultLibrary(),
                              "DIRVEX_FAULT_ROOM=1048576"};
    }
    if (!offset) return settings;
    if (!s.fault.file) {
      settings.fileSizeLimit = offset;
      return settings;
    }
    if (!smallDisk) settings.environment = {std::string("LD_PRELOAD=") + faultLibrary()};
    settings.environment.insert(
        settings.environment.end(),
        {
            std::string("DIRVEX_FAULT_FILE=") + s.fault.file,
            "DIRVEX_FAULT_OFFSET=" + std::to_string(*offset),
            "DIRVEX_FAULT_ERRNO=" + std::to_string(s.fault.errnum),
            std::string("DIRVEX_FAULT_STORES=") + (s.fault.storesNothing ? "nothing" : "prefix"),
            std::string("DIRVEX_FAULT_READS=") + (s.fault.reads ? "1" : "0"),
        });
    return settings;
  }

  Outcome runOnce(const Scenario& s, std::optional<long> offset, bool withCompanion,
                  bool smallDisk = false) {
    ::unlink(dir.path("PMCOMM.FON").c_str());
    dir.write("PASWORDS.LST", kOldList, 0600);
    if (s.append) dir.write("PMCOMM.FON", kOldPmcomm);
    std::optional<Lease> lease;
    if (withCompanion && s.companion == Companion::kDirectory) dir.makeDirectory(companion_);
    if (withCompanion && s.companion == Companion::kLeased) {
      lease.emplace(dir.path(companion_));
      EXPECT_TRUE(lease->held()) << "no lease on " << companion_ << ": " << std::strerror(errno);
    }
    RunSettings settings = faultSettings(s, offset, smallDisk);
    settings.input = keys(s);
    RunResult r = runDirvex(dir.path(), settings);
    lease.reset();
    if (withCompanion && s.companion == Companion::kDirectory) {
      ::rmdir(dir.path(companion_).c_str());
    }
    ::unlink(dir.path(companion_).c_str());
    return Outcome{file("PMCOMM.FON"), file("PASWORDS.LST"), r.output, r.exitStatus};
  }

  CompleteRun completeRun(const Scenario& s) {
    Outcome o = runOnce(s, std::nullopt, false);
    CompleteRun full{o.pmcomm, o.list, "", o.output};
    const std::string tail = summary(s.entries + 1, s.entries, (s.append ? 3 : 0) + s.entries);
    EXPECT_EQ(o.exitStatus, 0);
    EXPECT_TRUE(o.output.size() > tail.size() && o.output.ends_with(tail)) << o.output;
    full.dialogue = o.output.substr(0, o.output.size() - tail.size());
    full.startOffset = s.append ? 3 * kRecord : 0;
    // Every entry has a password, so each has one line, after the header's
    // two lines.
    std::string text = listHeader(spec_);
    full.listAfter.push_back(static_cast<long>(text.size()));
    if (s.list) {
      EXPECT_EQ(o.list.substr(0, text.size()), text);
      for (std::size_t at = text.size(); at < o.list.size();) {
        at = o.list.find("\r\n", at) + 2;
        full.listAfter.push_back(static_cast<long>(at));
      }
      EXPECT_EQ(full.listAfter.size(), static_cast<std::size_t>(s.entries + 1));
    } else {
      full.listAfter.assign(static_cast<std::size_t>(s.entries + 1), full.listAfter[0]);
    }
    return full;
  }

  // Offsets on both sides of every record's end and every block of the
  // list, of the file that fails (both under a file-size limit); for a read
  // fault, inside the record that cannot be read.
  std::vector<long> offsets(const Scenario& s, const CompleteRun& full) const {
    if (s.readFailsAt != 0) {
      const int record = s.readFailsAt < 3 ? s.readFailsAt : s.readFailsAt + 1;
      return {(record - 1) * kQmodemRecord + 40};
    }
    if (!s.offsets.empty()) return s.offsets;
    const bool pmcomm = !s.fault.file || std::strcmp(s.fault.file, "PMCOMM.FON") == 0;
    const bool list = !s.fault.file || std::strcmp(s.fault.file, "PASWORDS.LST") == 0;
    std::vector<long> out;
    if (pmcomm) {
      out = {0, full.startOffset};
      for (int i = 1; i <= s.entries + 1; ++i) {
        out.push_back(full.startOffset + i * kRecord - 1);
        out.push_back(full.startOffset + i * kRecord);
      }
    }
    if (list) {
      const long listEnd = full.listAfter.back();
      for (long b = kBlock; b < listEnd; b += kBlock) {
        out.push_back(b - 1);
        out.push_back(b);
      }
      out.push_back(listEnd - 1);
      if (s.fault.file) out.push_back(0);
    }
    return out;
  }

  std::string spec_;
  std::string companion_;
};

TEST_F(FaultEquivalence, RunsThatStopPartWayLeaveWhatWritingEachAtOnceLeaves) {
  const Fault refusesWhole{"PMCOMM.FON", true, ENOSPC};
  const Fault listRefusesWhole{"PASWORDS.LST", true, ENOSPC};
  // As a full FAT disk does.
  const Fault fillsPartWay{"PMCOMM.FON", false, EPERM, false, kToldNoAccess};
  const Fault listFillsPartWay{"PASWORDS.LST", false, EPERM, false, kToldNoAccess};
  const Fault ioError{"PMCOMM.FON", true, EIO, false, kToldIoError};
  const Fault listIoError{"PASWORDS.LST", false, EIO, false, kToldIoError};
  const Fault readError{"QMODEM.FON", true, EIO, true, kToldIoError};
  const Scenario scenarios[] = {
      {.what = "list, overwrite", .list = true},
      {.what = "no list, overwrite"},
      {.what = "list, append", .list = true, .append = true},
      {.what = "list, long specification: the list fills first", .list = true, .longSpec = true},
      {.what = "list, directory at a late entry", .list = true, .companionAt = kLateEntry},
      {.what = "no list, append, long specification, directory at a late entry",
       .append = true,
       .longSpec = true,
       .companionAt = kLateEntry},
      {.what = "list, a leased companion file at a late entry",
       .list = true,
       .companionAt = kLateEntry,
       .companion = Companion::kLeased},
      {.what = "no list, a leased companion file",
       .companionAt = 1,
       .companion = Companion::kLeased},
      // 2000 entries under ulimit -f 100: the list must not run ahead.
      {.what = "2000 entries, list, a file-size limit of 100 KiB",
       .list = true,
       .entries = 2000,
       .offsets = {100 * 1024, 537 * kRecord - 1, 537 * kRecord + 5}},
      {.what = "no list, PMCOMM.FON refuses a write whole", .fault = refusesWhole},
      {.what = "list, append, PMCOMM.FON refuses a write whole",
       .list = true,
       .append = true,
       .fault = refusesWhole},
      {.what = "600 entries, no list, PMCOMM.FON refuses a write whole in the second batch",
       .fault = refusesWhole,
       .entries = 600,
       .offsets = {537 * kRecord - 1, 537 * kRecord, 540 * kRecord + 7, 600 * kRecord,
                   601 * kRecord - 1}},
      {.what = "list, long specification, the list refuses a write whole",
       .list = true,
       .longSpec = true,
       .fault = listRefusesWhole},
      {.what = "list, PMCOMM.FON stores part of a write, then EPERM",
       .list = true,
       .fault = fillsPartWay},
      {.what = "list, long specification, the list stores part of a write, then EPERM",
       .list = true,
       .longSpec = true,
       .fault = listFillsPartWay},
      {.what = "list, append, PMCOMM.FON gives I/O errors past an offset",
       .list = true,
       .append = true,
       .fault = ioError},
      {.what = "list, the list gives I/O errors past an offset",
       .list = true,
       .fault = listIoError},
      {.what = "list, a late entry cannot be read",
       .list = true,
       .fault = readError,
       .readFailsAt = kLateEntry},
      {.what = "no list, the first entry cannot be read", .fault = readError, .readFailsAt = 1},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    if (s.fault.file && !faultLibrary()) {
      std::printf("not run here (no preloaded library in a fuzzing build): %s\n", s.what);
      continue;
    }
    prepare(s);
    const CompleteRun full = completeRun(s);
    std::vector<std::optional<long>> cases = {std::nullopt};
    for (long offset : offsets(s, full)) cases.push_back(offset);
    int listFirst = 0;
    // The disk has room for all the run writes, or (where the library can
    // tell so) it seems not to have.
    std::vector<bool> disks = {false};
    if (faultLibrary()) disks.push_back(true);
    for (const bool smallDisk : disks) {
      for (const std::optional<long>& offset : cases) {
        if (!offset && s.companionAt == 0) continue;  // that is the complete run
        SCOPED_TRACE("offset " + (offset ? std::to_string(*offset) : std::string("none")) +
                     (smallDisk ? ", a disk with little room" : ""));
        const Outcome want = expected(s, full, offset);
        const Outcome got = runOnce(s, offset, s.companionAt != 0, smallDisk);
        EXPECT_EQ(got.exitStatus, want.exitStatus);
        EXPECT_EQ(got.output, want.output);
        EXPECT_EQ(got.pmcomm, want.pmcomm);
        EXPECT_EQ(got.list, want.list);
        // The list failed while the PMcomm file still had room.
        listFirst += want.output == full.dialogue + kDiskFull && offset &&
                     static_cast<long>(want.pmcomm.size()) < *offset;
      }
    }
    if (s.longSpec && s.list && !s.fault.file) {
      EXPECT_GT(listFirst, 0);
    }
  }
}

// A write that fails once and goes through when it is made again. After a
// lack of room that is what writing each at once would have met, and the
// run goes on. Any other failure is told all the same: the run stops once
// every waiting entry's record and block is written, and writes no closing
// record. Here every entry waits when the first write is made, so the run
// stops where its closing record is due. A failure of the PMcomm file is
// told for the write that failed: a write of the records between two
// blocks is told as a record's, and one that held the closing record too
// (the run without a list), whose other records the redo got through, as
// the closing record's. A write of one block that fails is told at once.
TEST_F(FaultEquivalence, AWriteThatFailsOnceAndGoesThroughWhenMadeAgain) {
  if (!faultLibrary()) GTEST_SKIP() << "no preloaded library in a fuzzing build";
  struct Row {
    const char* file;
    bool list;
    int errnum;
    bool smallDisk;
    const char* address;        // of the failure told, or nullptr: the run completes
    Told told = kToldDiskFull;  // what a list that fails tells
  };
  for (const Row& row : {
           Row{"PMCOMM.FON", true, EIO, false, kEntryWrite},
           Row{"PMCOMM.FON", false, EIO, false, kClosingWrite},
           Row{"PASWORDS.LST", true, EIO, false, kListWrite, kToldIoError},
           Row{"PMCOMM.FON", true, EIO, true, kEntryWrite},
           Row{"PMCOMM.FON", true, ENOSPC, false, nullptr},
           Row{"PMCOMM.FON", false, EDQUOT, true, nullptr},
           Row{"PASWORDS.LST", true, ENOSPC, false, nullptr},
       }) {
    SCOPED_TRACE(std::string(row.file) + (row.list ? ", list, " : ", no list, ") +
                 std::strerror(row.errnum) + (row.smallDisk ? ", a disk with little room" : ""));
    const Scenario s{
        .what = "", .list = row.list, .fault = {row.file, true, row.errnum, false, row.told}};
    prepare(s);
    const CompleteRun full = completeRun(s);
    RunSettings settings = faultSettings(s, 0, row.smallDisk);
    settings.environment.push_back("DIRVEX_FAULT_ONCE=1");
    dir.write("PASWORDS.LST", kOldList, 0600);
    ::unlink(dir.path("PMCOMM.FON").c_str());
    RunResult r = run(keys(s), settings);
    if (std::strcmp(row.file, "PASWORDS.LST") == 0 && row.list) {
      // Records stand between the list's blocks, so each block is a write
      // of its own, and one that fails is told, as writing it at once does.
      const Outcome want = expected(s, full, 0);
      EXPECT_EQ(r.exitStatus, want.exitStatus);
      EXPECT_EQ(r.output, want.output);
      EXPECT_EQ(file("PMCOMM.FON"), want.pmcomm);
      EXPECT_EQ(file("PASWORDS.LST"), want.list);
      continue;
    }
    if (!row.address) {
      EXPECT_EQ(r.exitStatus, 0);
      EXPECT_EQ(r.output, full.output);
      EXPECT_EQ(file("PMCOMM.FON"), full.pmcomm);
    } else {
      EXPECT_EQ(r.exitStatus, 2);
      EXPECT_EQ(r.output, full.dialogue + fatalReport("Device I/O error", 1, row.address));
      EXPECT_EQ(file("PMCOMM.FON"), full.pmcomm.substr(0, full.pmcomm.size() - kRecord))
          << "every entry, no closing record";
    }
    EXPECT_EQ(file("PASWORDS.LST"), row.list ? full.list : kOldList);
  }
}

// When the entries in use could take a record number beyond 32767, that is
// found out before the PMcomm file is opened or created: the refused run
// creates and changes nothing.
TEST_F(FaultEquivalence, OverflowIsRefusedBeforeAnythingIsCreated) {
  struct Row {
    const char* keys;
    long oldRecords;  // of an existing PMCOMM.FON, or -1 for none
    long used;        // entries in use, among 32767 records
    bool overflow;
  };
  const std::string overflow = defaultDialogue() + fatalReport("Overflow", 1, "1101:0020");
  for (const Row& row : {
           Row{"yto", -1, 32767, true},
           Row{"yta", -1, 32767, true},   // appending to a file that is not there
           Row{"nta", 100, 32667, true},  // starts at record 101, behind the last one
           Row{"nta", 100, 32666, false},
           Row{"yto", -1, 32766, false},
       }) {
    SCOPED_TRACE(std::string(row.keys) + " " + std::to_string(row.oldRecords) + " " +
                 std::to_string(row.used));
    std::string qmodem = std::string(static_cast<std::size_t>(row.used) * kQmodemRecord, '\x01');
    qmodem.resize(32767 * kQmodemRecord, '\0');
    writeQmodem(qmodem);
    ::unlink(dir.path("PMCOMM.FON").c_str());
    ::unlink(dir.path("PASWORDS.LST").c_str());
    const std::string old(static_cast<std::size_t>(std::max(row.oldRecords, 0L) * kRecord), 'o');
    if (row.oldRecords >= 0) dir.write("PMCOMM.FON", old);
    RunResult r = run(answers(row.keys));
    if (row.overflow) {
      EXPECT_EQ(r.exitStatus, 2);
      EXPECT_EQ(r.output, overflow);
      EXPECT_EQ(dir.read("PMCOMM.FON"), row.oldRecords >= 0 ? std::optional(old) : std::nullopt);
      EXPECT_FALSE(dir.exists("PASWORDS.LST"));
    } else {
      EXPECT_EQ(r.exitStatus, 0) << r.output;
      const long start = row.oldRecords > 0 ? row.oldRecords + 1 : 1;
      EXPECT_EQ(static_cast<long>(file("PMCOMM.FON").size()), (start + row.used) * kRecord);
    }
  }
}

// How writing each at once ends on a disk: where a write failed, if one did.
enum class Stop { kNone, kAtRecord, kAtBlock, kAtLastText };

// The run's writes as writing each at once makes them, done here on a disk
// of its own: every record with one write of 122 bytes, the list's blocks
// of 512 bytes as soon as they are full, its last text when it is closed
// (also when the run has stopped at a record). Returns where it stopped and
// whether the list's last text failed after that.
std::pair<Stop, bool> replayEachAtOnce(const CompleteRun& full, int entries, bool withList,
                                       const std::string& directory) {
  const long start = full.startOffset;
  const int pmcomm =
      ::open((directory + "/PMCOMM.FON").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  const int list = withList ? ::open((directory + "/PASWORDS.LST").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                            : -1;
  // All of it, or a failure, as the program writes.
  auto writeAll = [](int fd, const std::string& bytes, long from, long size, bool at) {
    for (long done = 0; done < size;) {
      const char* p = bytes.data() + from + done;
      const auto n = static_cast<std::size_t>(size - done);
      const ssize_t w = at ? ::pwrite(fd, p, n, from + done) : ::write(fd, p, n);
      if (w <= 0) return false;
      done += w;
    }
    return true;
  };
  Stop stop = Stop::kNone;
  long taken = full.listAfter[0];
  long written = 0;
  for (int i = 1; i <= entries + 1; ++i) {
    if (!writeAll(pmcomm, full.pmcomm, start + (i - 1) * kRecord, kRecord, true)) {
      stop = Stop::kAtRecord;
      break;
    }
    if (i > entries || !withList) continue;
    taken = full.listAfter[static_cast<std::size_t>(i)];
    if (taken / kBlock * kBlock > written) {
      if (!writeAll(list, full.list, written, kBlock, false)) {
        stop = Stop::kAtBlock;
        break;
      }
      written += kBlock;
    }
  }
  bool lastTextFails = false;
  if (withList && stop != Stop::kAtBlock && taken > written) {
    lastTextFails = !writeAll(list, full.list, written, taken - written, false);
    if (lastTextFails && stop == Stop::kNone) stop = Stop::kAtLastText;
  }
  ::close(pmcomm);
  if (list >= 0) ::close(list);
  return {stop, lastTextFails && stop == Stop::kAtRecord};
}

// A full ext4 disk with 1 KiB blocks refuses a write of several records
// whole when one block in it cannot be had. Left 0 to 8 free blocks, with
// the list or without, appending or not, a run must leave what writing
// each at once leaves on the same disk.
TEST_F(FaultEquivalence, OnARealFullDisk) {
  LoopDisk disk(dir.path());
  std::string why;
  if (!disk.make(8, &why)) GTEST_SKIP() << why;
  for (const auto& [withList, append] :
       {std::pair(true, false), std::pair(false, false), std::pair(true, true)}) {
    SCOPED_TRACE(std::string(withList ? "list" : "no list") + (append ? ", append" : ""));
    const Scenario s{.what = "", .list = withList, .append = append};
    prepare(s);
    // The Qmodem file stays off the disk, by its full name.
    const std::string qmodem = dir.path(spec_);
    const std::string old = append ? kOldPmcomm : "";
    RunSettings settings;
    settings.input = answers(keys(s).substr(0, 3), qmodem);
    ASSERT_TRUE(disk.make(400, &why, old)) << why;
    const RunResult complete = runDirvex(disk.path(), settings);
    ASSERT_EQ(complete.exitStatus, 0) << complete.output;
    CompleteRun full{file("disk/PMCOMM.FON"), file("disk/PASWORDS.LST"), "", complete.output};
    full.startOffset = append ? 3 * kRecord : 0;
    const std::string header = listHeader(qmodem);
    full.listAfter.push_back(static_cast<long>(header.size()));
    if (withList) {
      for (std::size_t at = header.size(); at < full.list.size();) {
        at = full.list.find("\r\n", at) + 2;
        full.listAfter.push_back(static_cast<long>(at));
      }
      ASSERT_EQ(full.listAfter.size(), static_cast<std::size_t>(s.entries + 1));
    }
    const std::string dialogue = complete.output.substr(0, complete.output.find("25 entries"));
    int stopped = 0;
    for (long blocks = 0; blocks <= 8; ++blocks) {
      SCOPED_TRACE(std::to_string(blocks) + " free blocks");
      ASSERT_TRUE(disk.make(blocks, &why, old)) << why;
      const RunResult r = runDirvex(disk.path(), settings);
      const std::string pmcomm = file("disk/PMCOMM.FON");
      const std::string list = file("disk/PASWORDS.LST");
      ASSERT_TRUE(disk.make(blocks, &why, old)) << why;
      const auto [stop, lastTextFails] = replayEachAtOnce(full, s.entries, withList, disk.path());
      // A PMCOMM.FON the run made and left empty is removed again.
      const std::string replayed = file("disk/PMCOMM.FON");
      EXPECT_EQ(pmcomm, old.empty() && replayed.empty() ? "<missing>" : replayed);
      EXPECT_EQ(list, file("disk/PASWORDS.LST"));
      if (stop == Stop::kNone) {
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.output, complete.output);
        continue;
      }
      ++stopped;
      const std::string report =
          dialogue + kDiskFull + (lastTextFails ? fatalReport("Disk full", 3, kListWrite) : "");
      EXPECT_EQ(r.output, report);
      EXPECT_EQ(r.exitStatus, lastTextFails ? 2 : 1);
    }
    EXPECT_GT(stopped, 0);
    disk.unmount();
  }
}

}  // namespace
}  // namespace dirvex::testing
