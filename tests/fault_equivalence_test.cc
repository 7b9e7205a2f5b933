// What only the real system shows of runs that stop part way: faults
// that the preloaded library makes in the system calls of the real binary,
// a companion file that another program holds under a lease, and a real
// full disk. What each run leaves (both files, the console output, the
// exit status) must be what writing every record and every 512-byte block
// of the list at the moment it is due leaves, worked out here from a
// complete run's files and output and the order of a run's steps. Every
// other fault is tried in-process (in_process_faults_test.cc).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/lease.h"
#include "support/loop_disk.h"
#include "support/program_test.h"

namespace dirvex::testing {
namespace {

constexpr long kRecord = 122;
constexpr long kBlock = 512;  // the list is written out in blocks of this size
constexpr int kLateEntry = 20;

const std::string kOldList = "an older list\r\n";
// An older PMcomm file for appending: three records, the closing record,
// and a partial record behind it. Appending starts over its fourth record.
const std::string kOldPmcomm =
    std::string(3 * kRecord, 'o') + std::string(kRecord, '\0') + std::string(50, 't');

// The libraries to preload (the one that makes one file's writes fail,
// behind the sanitizers' runtime where that must come first); a fuzzing
// build has none.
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
const Told kToldNoAccess{"Path/File access error", &kNotFound};
const Told kToldIoError{"Device I/O error", nullptr};

// How the preloaded library fails the writes of one file that reach past
// an offset: storing nothing, or the bytes before the offset first.
struct Fault {
  const char* file = nullptr;  // none: no fault
  bool storesNothing = false;
  int errnum = EIO;
  Told told = kToldIoError;
};

struct Scenario {
  const char* what;
  bool list = false;
  bool append = false;
  int leasedCompanionAt = 0;  // the converted entry whose companion file is leased, or 0
  Fault fault = {};
  int entries = 24;  // converted entries; one empty entry stands among them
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
  if (!f.file || std::strcmp(f.file, file) != 0 || end <= offset) return {end - start, false};
  return {f.storesNothing ? 0 : std::max(0L, offset - start), true};
}

// The outcome when each record is written as it comes and the list writes
// out its whole 512-byte blocks as soon as it holds them. A PMCOMM.FON the
// run made and left empty is removed again.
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
    const Attempt record = pmcommWrite(recordStart(i));
    if (record.failed) {
      auto [report, status] = runFails(s.fault.told, i > s.entries ? kClosingWrite : kEntryWrite);
      return stop(recordStart(i) + record.stored, before, report, status);
    }
    if (i > s.entries) break;
    if (i == s.leasedCompanionAt) {
      return stop(recordStart(i) + kRecord, before,
                  fatalReport("Permission denied", 2, "3201:0010"), 2);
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

Outcome expected(const Scenario& s, const CompleteRun& full, std::optional<long> offset) {
  Outcome o = expectedWrites(s, full, offset);
  if (!s.append && o.pmcomm.empty()) o.pmcomm = "<missing>";
  return o;
}

class FaultEquivalence : public ProgramTest {
 protected:
  void prepare(const Scenario& s) {
    // Names with trailing blanks and long passwords make long list lines.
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
    writeQmodem(bytes, spec_);
    companion_ = "QMODEM." + std::to_string(s.leasedCompanionAt);
  }

  std::string keys(const Scenario& s) const {
    return answers(std::string(s.list ? "y" : "n") + "t" + (s.append ? "a" : "o"));
  }

  // The preloaded library's fault at `offset`, once or lasting.
  RunSettings faultSettings(const Scenario& s, std::optional<long> offset,
                            bool once = false) const {
    RunSettings settings;
    if (!offset || !s.fault.file) return settings;
    settings.environment = {
        std::string("LD_PRELOAD=") + faultLibrary(),
        std::string("DIRVEX_FAULT_FILE=") + s.fault.file,
        "DIRVEX_FAULT_OFFSET=" + std::to_string(*offset),
        "DIRVEX_FAULT_ERRNO=" + std::to_string(s.fault.errnum),
        std::string("DIRVEX_FAULT_STORES=") + (s.fault.storesNothing ? "nothing" : "prefix"),
    };
    if (once) settings.environment.emplace_back("DIRVEX_FAULT_ONCE=1");
    return settings;
  }

  Outcome runOnce(const Scenario& s, std::optional<long> offset, bool withCompanion,
                  bool once = false) {
    ::unlink(dir.path("PMCOMM.FON").c_str());
    dir.write("PASWORDS.LST", kOldList, 0600);
    if (s.append) dir.write("PMCOMM.FON", kOldPmcomm);
    std::optional<Lease> lease;
    if (withCompanion) {
      lease.emplace(dir.path(companion_));
      EXPECT_TRUE(lease->held()) << "no lease on " << companion_ << ": " << std::strerror(errno);
    }
    RunSettings settings = faultSettings(s, offset, once);
    settings.input = keys(s);
    RunResult r = runDirvex(dir.path(), settings);
    lease.reset();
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

  // Offsets on both sides of every record's end or every block of the
  // list, of the file that fails.
  std::vector<long> offsets(const Scenario& s, const CompleteRun& full) const {
    std::vector<long> out;
    if (std::strcmp(s.fault.file, "PMCOMM.FON") == 0) {
      out = {0, full.startOffset};
      for (int i = 1; i <= s.entries + 1; ++i) {
        out.push_back(full.startOffset + i * kRecord - 1);
        out.push_back(full.startOffset + i * kRecord);
      }
      return out;
    }
    const long listEnd = full.listAfter.back();
    for (long b = kBlock; b < listEnd; b += kBlock) {
      out.push_back(b - 1);
      out.push_back(b);
    }
    out.push_back(listEnd - 1);
    out.push_back(0);
    return out;
  }

  std::string spec_;
  std::string companion_;
};

// The preloaded library fails the real system calls: a disk that refuses
// a write whole with an I/O error, and one that stores part of a write and
// then refuses the next (EPERM, as a full FAT disk does).
TEST_F(FaultEquivalence, ThroughThePreloadedLibrary) {
  if (!faultLibrary()) GTEST_SKIP() << "no preloaded library in a fuzzing build";
  const Scenario scenarios[] = {
      {.what = "list, append, PMCOMM.FON gives I/O errors past an offset",
       .list = true,
       .append = true,
       .fault = {"PMCOMM.FON", true, EIO, kToldIoError}},
      {.what = "list, the list stores part of a write, then EPERM",
       .list = true,
       .fault = {"PASWORDS.LST", false, EPERM, kToldNoAccess}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    prepare(s);
    const CompleteRun full = completeRun(s);
    for (const long offset : offsets(s, full)) {
      SCOPED_TRACE("offset " + std::to_string(offset));
      const Outcome want = expected(s, full, offset);
      const Outcome got = runOnce(s, offset, false);
      EXPECT_EQ(got.exitStatus, want.exitStatus);
      EXPECT_EQ(got.output, want.output);
      EXPECT_EQ(got.pmcomm, want.pmcomm);
      EXPECT_EQ(got.list, want.list);
    }
  }
  // An I/O error met once by the first write, which holds every entry's
  // record: the run stops where its closing record is due.
  const Scenario s{.what = "", .list = true, .fault = {"PMCOMM.FON", true, EIO, kToldIoError}};
  prepare(s);
  const CompleteRun full = completeRun(s);
  const Outcome got = runOnce(s, 0, false, true);
  EXPECT_EQ(got.exitStatus, 2);
  EXPECT_EQ(got.output, full.dialogue + fatalReport("Device I/O error", 1, kEntryWrite));
  EXPECT_EQ(got.pmcomm, full.pmcomm.substr(0, full.pmcomm.size() - kRecord))
      << "every entry, no closing record";
  EXPECT_EQ(got.list, full.list);
}

// A companion file that another program holds under a lease is refused at
// once, and the run stops as writing each at once stops there.
TEST_F(FaultEquivalence, ALeasedCompanionFile) {
  const Scenario s{.what = "", .list = true, .leasedCompanionAt = kLateEntry};
  prepare(s);
  const CompleteRun full = completeRun(s);
  const Outcome want = expected(s, full, std::nullopt);
  const Outcome got = runOnce(s, std::nullopt, true);
  EXPECT_EQ(got.exitStatus, want.exitStatus);
  EXPECT_EQ(got.output, want.output);
  EXPECT_EQ(got.pmcomm, want.pmcomm);
  EXPECT_EQ(got.list, want.list);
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
