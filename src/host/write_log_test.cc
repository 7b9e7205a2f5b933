// The write log against writing each record and block at once, in-process
// through the file seam: every fault a disk or the kernel gives (a write
// that stores nothing, a prefix and then a failure, short counts, EINTR,
// lack of room that goes away, an error once), at every record and block
// end, compared by the record or block the fault hits.
#include "host/write_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "directory/pmcomm_directory.h"
#include "host/errno_map.h"
#include "host/signals.h"
#include "support/temp_dir.h"

namespace dirvex {
namespace {

constexpr long kRecord = 122;
constexpr long kBlock = 512;

// How a file fails. A write that reaches past `at` stores the bytes before
// it (none when `storesNothing`) and the next one fails with `errnum`;
// `once`: only the first failure, later writes go through.
struct Fault {
  long at = -1;  // no fault
  int errnum = EIO;
  bool storesNothing = false;
  bool once = false;
  std::size_t mostPerWrite = 0;  // a short count: at most this many per call
  bool eintr = false;            // every other call fails with EINTR first
};

// A file in memory with a fault.
class FakeFile final : public WritableFile {
 public:
  explicit FakeFile(Fault fault = {}) : fault_(fault) {}

  std::int64_t writeSome(std::int64_t offset,
                         std::span<const std::uint8_t> bytes) noexcept override {
    ++calls;
    if (waitsForever && !notWaiting) return interruptedNow ? -EINTR : -EAGAIN;
    if (waitsForever) return -EAGAIN;
    if (fault_.eintr && (interruptions_++ % 2) == 0) return -EINTR;
    std::size_t n = bytes.size();
    if (fault_.mostPerWrite != 0) n = std::min(n, fault_.mostPerWrite);
    if (fault_.at >= 0 && !fired_ && offset + static_cast<long>(n) > fault_.at) {
      const long keep = fault_.storesNothing ? 0 : std::max(0L, fault_.at - offset);
      if (keep == 0) {
        fired_ = fault_.once;
        return -fault_.errnum;
      }
      n = static_cast<std::size_t>(keep);
    }
    store(offset, bytes.first(n));
    return static_cast<std::int64_t>(n);
  }
  int sync() noexcept override { return syncError; }
  bool isRegular() const noexcept override { return regular; }
  int release() noexcept override {
    released = true;
    return closeError;
  }
  void stopWaiting() noexcept override { notWaiting = true; }
  const std::string& path() const noexcept override { return name_; }

  std::string content;
  int calls = 0;
  int syncError = 0;
  int closeError = 0;
  bool regular = true;
  bool released = false;
  bool waitsForever = false;  // a FIFO whose reader stopped
  bool interruptedNow = false;
  bool notWaiting = false;

 private:
  void store(std::int64_t offset, std::span<const std::uint8_t> data) {
    const auto at = static_cast<std::size_t>(offset);
    if (content.size() < at + data.size()) content.resize(at + data.size(), '\0');
    content.replace(at, data.size(), reinterpret_cast<const char*>(data.data()), data.size());
  }

  Fault fault_;
  std::string name_ = "fake";
  bool fired_ = false;
  int interruptions_ = 0;
};

// One write of a run: to the PMcomm file (0) or the list (1).
struct Op {
  int file;
  long offset;
  std::string bytes;
  Site site;
};

// A run's writes in the order of writing each at once: `records` entries
// with a list block due after every `perBlock`, the closing record, the
// list's last text.
std::vector<Op> runWrites(int records, int perBlock) {
  std::vector<Op> ops;
  long block = 0;
  for (int n = 1; n <= records; ++n) {
    ops.push_back({0, (n - 1) * kRecord, std::string(kRecord, static_cast<char>('A' + n % 26)),
                   Site::kPmcommWriteEntry});
    if (perBlock > 0 && n % perBlock == 0) {
      ops.push_back({1, block * kBlock, std::string(kBlock, static_cast<char>('a' + block % 26)),
                     Site::kListWrite});
      ++block;
    }
  }
  ops.push_back({0, records * kRecord, std::string(kRecord, '\0'), Site::kPmcommWriteClosing});
  if (perBlock > 0) ops.push_back({1, block * kBlock, std::string(100, 'z'), Site::kListWrite});
  return ops;
}

struct Outcome {
  std::string pmcomm;
  std::string list;
  std::optional<int> number;  // of the failure told
  std::optional<Site> site;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "{PMcomm " << o.pmcomm.size() << " bytes, list " << o.list.size() << " bytes, told "
       << o.number.value_or(0) << " at " << std::hex
       << static_cast<std::uint32_t>(o.site.value_or(Site{})) << std::dec << "}";
}

std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Each write at once, up to the first that fails.
Outcome writeEachAtOnce(const std::vector<Op>& ops, Fault pmcommFault, Fault listFault) {
  FakeFile files[2] = {FakeFile(pmcommFault), FakeFile(listFault)};
  Outcome o;
  for (const Op& op : ops) {
    const WriteOutcome w = writeFully(files[op.file], op.offset, asBytes(op.bytes));
    if (w.errnum != 0) {
      o.number = errorNumberFor(w.errnum, FileOp::kWrite, true);
      o.site = op.site;
      break;
    }
  }
  o.pmcomm = files[0].content;
  o.list = files[1].content;
  return o;
}

// The same writes through the log.
Outcome throughTheLog(const std::vector<Op>& ops, Fault pmcommFault, Fault listFault,
                      int* calls = nullptr) {
  FakeFile files[2] = {FakeFile(pmcommFault), FakeFile(listFault)};
  WriteLog log;
  Outcome o;
  try {
    for (const Op& op : ops) log.add(files[op.file], op.offset, asBytes(op.bytes), op.site);
    log.flush();
  } catch (const Error& e) {
    o.number = e.number();
    o.site = e.site();
  }
  EXPECT_TRUE(log.idle());
  o.pmcomm = files[0].content;
  o.list = files[1].content;
  if (calls) *calls = files[0].calls + files[1].calls;
  return o;
}

// Offsets on both sides of the end of every `step`th write in file `file`.
std::vector<long> offsetsAround(const std::vector<Op>& ops, int file, int step) {
  std::vector<long> at = {0};
  int n = 0;
  for (const Op& op : ops) {
    if (op.file != file || n++ % step != 0) continue;
    const long end = op.offset + static_cast<long>(op.bytes.size());
    for (long d : {-1L, 0L, 1L}) at.push_back(end + d);
  }
  return at;
}

TEST(WriteLog, LeavesWhatWritingEachAtOnceLeavesUnderEveryLastingFault) {
  struct Shape {
    int records;
    int perBlock;  // 0: no list
    int step;      // of the writes whose ends are tried
  };
  // 700 records fill the log more than once.
  for (const Shape shape : {Shape{30, 4, 1}, Shape{30, 0, 1}, Shape{700, 3, 9}}) {
    const std::vector<Op> ops = runWrites(shape.records, shape.perBlock);
    for (int file : {0, 1}) {
      if (file == 1 && shape.perBlock == 0) continue;
      for (int errnum : {ENOSPC, EIO, EFBIG}) {
        for (bool storesNothing : {false, true}) {
          for (long at : offsetsAround(ops, file, shape.step)) {
            SCOPED_TRACE(::testing::Message()
                         << shape.records << " records, file " << file << ", errno " << errnum
                         << ", at " << at << (storesNothing ? ", stores nothing" : ""));
            Fault fault{.at = at, .errnum = errnum, .storesNothing = storesNothing};
            const Fault none{};
            const Fault& p = file == 0 ? fault : none;
            const Fault& l = file == 1 ? fault : none;
            ASSERT_EQ(throughTheLog(ops, p, l), writeEachAtOnce(ops, p, l));
          }
        }
      }
    }
  }
}

TEST(WriteLog, ShortCountsAndInterruptedCallsChangeNothing) {
  const std::vector<Op> ops = runWrites(40, 4);
  const Outcome complete = writeEachAtOnce(ops, {}, {});
  ASSERT_FALSE(complete.number);
  for (const Fault f : {Fault{.mostPerWrite = 7}, Fault{.eintr = true},
                        Fault{.mostPerWrite = 300, .eintr = true}}) {
    EXPECT_EQ(throughTheLog(ops, f, f), complete);
  }
}

TEST(WriteLog, MergesNeighboursIntoOneWrite) {
  int calls = 0;
  throughTheLog(runWrites(500, 0), {}, {}, &calls);
  EXPECT_EQ(calls, 1) << "500 records and the closing record back to back";
  throughTheLog(runWrites(40, 4), {}, {}, &calls);
  EXPECT_EQ(calls, 2 * 10 + 1 + 1) << "records between blocks, the closing record, the tail";
}

// A fault that goes away once it was met: a merged write is redone one at a
// time. Lack of room that the redo gets past lets the run go on; any other
// failure is told once everything waiting but the closing record is out.
TEST(WriteLog, AFaultMetOnceByAMergedWrite) {
  const std::vector<Op> ops = runWrites(30, 4);
  const Outcome complete = writeEachAtOnce(ops, {}, {});
  const long closing = 30 * kRecord;
  struct Row {
    int file = 0;
    int errnum = 0;
    std::optional<int> told;
    std::optional<Site> site;
  };
  for (const Row& row : {
           Row{0, ENOSPC, std::nullopt, std::nullopt},
           Row{0, EDQUOT, std::nullopt, std::nullopt},
           Row{0, EIO, err::kDeviceIoError, Site::kPmcommWriteClosing},
           Row{0, EPERM, err::kPathFileAccess, Site::kPmcommWriteClosing},
       }) {
    SCOPED_TRACE(row.errnum);
    const Fault once{.at = 200, .errnum = row.errnum, .once = true};
    const Outcome got = throughTheLog(ops, once, {});
    EXPECT_EQ(got.number, row.told);
    EXPECT_EQ(got.site, row.site);
    // Told: no closing record, and the list's last text, due behind it, is
    // left to the list's close.
    EXPECT_EQ(got.list, row.told ? complete.list.substr(0, 7 * kBlock) : complete.list);
    EXPECT_EQ(got.pmcomm, row.told ? complete.pmcomm.substr(0, closing) : complete.pmcomm);
  }
}

// Two faults: the first failure is the one told, also when the redo then
// meets a full disk.
TEST(WriteLog, TheFirstFailureIsTold) {
  const std::vector<Op> ops = runWrites(30, 4);
  const Fault ioErrorOnce{.at = 300, .errnum = EIO, .once = true};
  const Fault listFull{.at = 3 * kBlock + 10, .errnum = ENOSPC};
  const Outcome got = throughTheLog(ops, ioErrorOnce, listFull);
  EXPECT_EQ(got.number, err::kDeviceIoError);
  EXPECT_EQ(got.site, Site::kPmcommWriteEntry);
  // The redo stopped where writing each at once stops at the full list.
  const Outcome atOnce = writeEachAtOnce(ops, {}, listFull);
  EXPECT_EQ(got.pmcomm, atOnce.pmcomm);
  EXPECT_EQ(got.list, atOnce.list);
}

TEST(WriteLog, NothingIsWrittenAfterTheRunFailed) {
  FakeFile pmcomm(Fault{.at = 0, .errnum = EIO});
  WriteLog log;
  const std::string record(kRecord, 'r');
  log.add(pmcomm, 0, asBytes(record), Site::kPmcommWriteEntry);
  EXPECT_THROW(log.flush(), Error);
  EXPECT_TRUE(log.failedOn(pmcomm));
  EXPECT_EQ(log.stoppedAt(), std::optional<std::uint64_t>(0));
  const int calls = pmcomm.calls;
  log.add(pmcomm, kRecord, asBytes(record), Site::kPmcommWriteEntry);
  log.flush();
  log.settle();
  EXPECT_EQ(pmcomm.calls, calls);
}

TEST(WriteLog, SettleKeepsTheFailureForTheStepToTell) {
  FakeFile pmcomm(Fault{.at = kRecord, .errnum = ENOSPC});
  WriteLog log;
  const std::string record(kRecord, 'r');
  for (int n = 0; n < 3; ++n)
    log.add(pmcomm, n * kRecord, asBytes(record), Site::kPmcommWriteEntry);
  try {
    const WriteLog::Settling settling(log);
    throw Error(err::kPathFileAccess, Site::kProbeOpen);
  } catch (const Error& e) {
    EXPECT_EQ(e.site(), Site::kProbeOpen);
  }
  ASSERT_TRUE(log.failure());
  EXPECT_EQ(log.failure()->number(), err::kDiskFull);
  EXPECT_EQ(pmcomm.content, record);
}

// A kept signal: a write that waits returns, what waits is written without
// waiting, and the first that cannot be stops the log there, as a failed
// write does: the writes before it are out, none behind it, and its file
// is given up.
TEST(WriteLog, AKeptSignalGivesUpWhatWouldWait) {
  static bool signalled = false;
  signalled = false;
  FakeFile fifo;
  fifo.waitsForever = true;
  FakeFile pmcomm;
  WriteLog log([] { return signalled; });
  const std::string record(kRecord, 'r');
  const std::string block(kBlock, 'b');
  log.add(pmcomm, 0, asBytes(record), Site::kPmcommWriteEntry);
  log.add(fifo, 0, asBytes(block), Site::kListWrite);
  log.add(pmcomm, kRecord, asBytes(record), Site::kPmcommWriteEntry);
  signalled = true;  // came while the write waited
  fifo.interruptedNow = true;
  EXPECT_THROW(log.flush(), signals::EndingSignal);
  EXPECT_TRUE(fifo.notWaiting);
  EXPECT_TRUE(log.idle());
  EXPECT_EQ(pmcomm.content, record);
  EXPECT_EQ(log.stoppedAt(), std::optional<std::uint64_t>(1));
  EXPECT_TRUE(log.failedOn(fifo));
  EXPECT_FALSE(log.failedOn(pmcomm));
}

TEST(Commit, ReportsWhatTheSyncAndTheCloseTell) {
  struct Row {
    int syncError = 0;
    int closeError = 0;
    bool regular = true;
    std::optional<int> told;
  };
  for (const Row& row : {
           Row{0, 0, true, std::nullopt},
           Row{EIO, 0, true, err::kDeviceIoError},
           Row{EROFS, 0, true, err::kPermissionDenied},  // the file system went read-only
           Row{EROFS, 0, false, std::nullopt},           // a device that cannot sync
           Row{EINVAL, 0, false, std::nullopt},          // a FIFO
           Row{ENOSPC, 0, true, err::kDiskFull},
           Row{0, EIO, true, err::kDeviceIoError},
           Row{EIO, EIO, true, err::kDeviceIoError},
       }) {
    SCOPED_TRACE(::testing::Message()
                 << row.syncError << " " << row.closeError << " " << row.regular);
    FakeFile file;
    file.syncError = row.syncError;
    file.closeError = row.closeError;
    file.regular = row.regular;
    std::optional<int> told;
    try {
      commit(file, Site::kPmcommClose);
    } catch (const Error& e) {
      told = e.number();
      EXPECT_EQ(e.site(), Site::kPmcommClose);
    }
    EXPECT_EQ(told, row.told);
    EXPECT_TRUE(file.released);
  }
}

TEST(WriteLogDeathTest, ClosingAFileWithWritesWaitingIsAFault) {
  testing::TempDir dir;
  const std::string name = dir.path("PMCOMM.FON");
  EXPECT_DEATH(
      {
        WriteLog log;
        PmcommDirectory pmcomm = PmcommDirectory::open(name, FileIdentity{});
        pmcomm.writeClosingRecord(log, 1);
        pmcomm.close(log);
      },
      "closed with records still waiting");
}

}  // namespace
}  // namespace dirvex
