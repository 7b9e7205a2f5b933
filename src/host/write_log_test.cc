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

#include "host/errno_map.h"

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
    if (waitsForever && !notWaiting) {
      // A log that never tells the file to stop waiting would call again
      // for ever: the file gives up with a failure the test sees.
      if (calls > 1000) return -EIO;
      return interruptedNow ? -EINTR : -EAGAIN;
    }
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
  int sync() noexcept override {
    if (syncInterruptions > 0) {
      --syncInterruptions;
      return EINTR;
    }
    return syncError;
  }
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
  int syncInterruptions = 0;  // the first syncs fail with EINTR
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
  WriteKind kind;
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
                   WriteKind::kRecord, Site::kPmcommWriteEntry});
    if (perBlock > 0 && n % perBlock == 0) {
      ops.push_back({1, block * kBlock, std::string(kBlock, static_cast<char>('a' + block % 26)),
                     WriteKind::kListBlock, Site::kListWrite});
      ++block;
    }
  }
  ops.push_back({0, records * kRecord, std::string(kRecord, '\0'), WriteKind::kClosingRecord,
                 Site::kPmcommWriteClosing});
  if (perBlock > 0) {
    ops.push_back(
        {1, block * kBlock, std::string(100, 'z'), WriteKind::kListBlock, Site::kListWrite});
  }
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
                      int* calls = nullptr, bool (*interrupted)() = nullptr) {
  FakeFile files[2] = {FakeFile(pmcommFault), FakeFile(listFault)};
  WriteLog log(interrupted);
  Outcome o;
  try {
    for (const Op& op : ops)
      log.add(files[op.file], op.offset, asBytes(op.bytes), op.kind, op.site);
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

// A run with a list: the records, the list's lines taken behind them and
// handed over in blocks, the closing record, the list closed. The lines
// differ in length, so that blocks fall at every place between records.
struct ListRun {
  int records;
  std::string header = std::string(100, 'h');
  // Now and then a line longer than a block: two blocks back to back.
  std::string line(int n) const {
    const std::size_t size = n % 11 == 0 ? 700 : static_cast<std::size_t>(30 + (n * 37) % 90);
    return std::string(size, static_cast<char>('a' + n % 26));
  }
  std::string record(int n) const { return std::string(kRecord, static_cast<char>('A' + n % 26)); }
};

struct ListOutcome {
  Outcome files;
  bool lastTextFailed = false;  // the list's last text failed after the run had
  bool operator==(const ListOutcome&) const = default;
};

void PrintTo(const ListOutcome& o, std::ostream* out) {
  PrintTo(o.files, out);
  *out << (o.lastTextFailed ? ", the last text failed" : "");
}

// Writing each at once: every record as it comes, the list's lines kept
// until a block is full, the last text when the list is closed (after a
// stop too, unless a write of the list failed).
ListOutcome listEachAtOnce(const ListRun& run, Fault pmcommFault, Fault listFault) {
  FakeFile pmcomm(pmcommFault);
  FakeFile list(listFault);
  ListOutcome o;
  std::string text = run.header;
  std::size_t written = 0;
  bool listFailed = false;
  auto fails = [&o](WritableFile& file, long offset, const std::string& bytes, Site site) {
    const WriteOutcome w = writeFully(file, offset, asBytes(bytes));
    if (w.errnum == 0) return false;
    if (!o.files.number) {
      o.files.number = errorNumberFor(w.errnum, FileOp::kWrite, true);
      o.files.site = site;
    } else {
      o.lastTextFailed = true;
    }
    return true;
  };
  [&] {
    for (int n = 1; n <= run.records; ++n) {
      if (fails(pmcomm, (n - 1) * kRecord, run.record(n), Site::kPmcommWriteEntry)) return;
      text += run.line(n);
      while (text.size() - written >= kBlock) {
        if (fails(list, static_cast<long>(written), text.substr(written, kBlock),
                  Site::kListWrite)) {
          listFailed = true;
          return;
        }
        written += kBlock;
      }
    }
    fails(pmcomm, run.records * kRecord, std::string(kRecord, '\0'), Site::kPmcommWriteClosing);
  }();
  if (!listFailed && text.size() > written) {
    fails(list, static_cast<long>(written), text.substr(written), Site::kListWrite);
  }
  o.files.pmcomm = pmcomm.content;
  o.files.list = list.content;
  return o;
}

// The same run through the log, the list kept as the password list keeps
// it: its text from what the log has written on.
ListOutcome listThroughTheLog(const ListRun& run, Fault pmcommFault, Fault listFault) {
  FakeFile pmcomm(pmcommFault);
  FakeFile list(listFault);
  WriteLog log;
  ListOutcome o;
  std::string text = run.header;  // from byte `from` on
  std::uint64_t from = 0;
  std::uint64_t taken = text.size();
  std::uint64_t handedOver = 0;
  auto handOver = [&] {
    log.textTaken(list, taken);
    for (; taken - handedOver >= kBlock; handedOver += kBlock) {
      const std::string block = text.substr(handedOver - from, kBlock);
      log.add(list, static_cast<long>(handedOver), asBytes(block), WriteKind::kListBlock,
              Site::kListWrite);
    }
  };
  try {
    handOver();
    for (int n = 1; n <= run.records; ++n) {
      log.add(pmcomm, (n - 1) * kRecord, asBytes(run.record(n)), WriteKind::kRecord,
              Site::kPmcommWriteEntry);
      const std::uint64_t out = log.textWritten(list);
      text.erase(0, out - from);
      from = out;
      text += run.line(n);
      taken += run.line(n).size();
      handOver();
    }
    const std::string closing(kRecord, '\0');
    log.add(pmcomm, run.records * kRecord, asBytes(closing), WriteKind::kClosingRecord,
            Site::kPmcommWriteClosing);
    log.flush();
  } catch (const Error& e) {
    o.files.number = e.number();
    o.files.site = e.site();
  }
  try {
    log.closeText(list, from, asBytes(text), Site::kListWrite);
  } catch (const Error& e) {
    if (o.files.number) {
      o.lastTextFailed = true;
    } else {
      o.files.number = e.number();
      o.files.site = e.site();
    }
  }
  EXPECT_TRUE(log.idle());
  o.files.pmcomm = pmcomm.content;
  o.files.list = list.content;
  return o;
}

// What a stop leaves of the list is the log's to decide: the lines of the
// entries whose records were written, the blocks before the stop, nothing
// more of a list whose write failed, and its last text's own failure.
TEST(WriteLog, AStopLeavesTheListWhatWritingEachAtOnceLeaves) {
  // 600 records fill the log more than once.
  for (const int records : {25, 600}) {
    const ListRun run{records};
    const ListOutcome complete = listEachAtOnce(run, {}, {});
    ASSERT_FALSE(complete.files.number);
    ASSERT_EQ(listThroughTheLog(run, {}, {}), complete);
    const long pmcommEnd = static_cast<long>(complete.files.pmcomm.size());
    const long listEnd = static_cast<long>(complete.files.list.size());
    const int step = records > 100 ? 23 : 1;
    for (int file : {0, 1}) {
      std::vector<long> offsets = {0};
      const long size = file == 0 ? kRecord : kBlock;
      const long end = file == 0 ? pmcommEnd : listEnd;
      for (long at = size; at < end + size; at += size * step) {
        for (long d : {-1L, 0L, 1L}) offsets.push_back(std::min(at, end) + d);
      }
      for (int errnum : {ENOSPC, EIO}) {
        for (bool storesNothing : {false, true}) {
          for (long at : offsets) {
            SCOPED_TRACE(::testing::Message()
                         << records << " records, file " << file << ", errno " << errnum << ", at "
                         << at << (storesNothing ? ", stores nothing" : ""));
            const Fault fault{.at = at, .errnum = errnum, .storesNothing = storesNothing};
            const Fault& p = file == 0 ? fault : Fault{};
            const Fault& l = file == 1 ? fault : Fault{};
            ASSERT_EQ(listThroughTheLog(run, p, l), listEachAtOnce(run, p, l));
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

// Once an ending signal is kept, a write that the signal broke off (EINTR)
// is made again without waiting; only one that cannot be made so stops the
// log.
TEST(WriteLog, AfterAKeptSignalAnInterruptedWriteIsMadeAgain) {
  const std::vector<Op> ops = runWrites(30, 4);
  const Fault interrupted{.eintr = true};
  EXPECT_EQ(throughTheLog(ops, interrupted, interrupted, nullptr, [] { return true; }),
            writeEachAtOnce(ops, {}, {}));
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
// failure is told, for the write that failed, once everything waiting but
// the closing record is out.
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
           // Told for the record whose write failed, not for the closing
           // record the redo stops at.
           Row{0, EIO, err::kDeviceIoError, Site::kPmcommWriteEntry},
           Row{0, EPERM, err::kPathFileAccess, Site::kPmcommWriteEntry},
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

// A failure met once in a flush that the closing record is not part of
// (the log filled up mid-run): the redo writes what waits, and the run
// ends there with that failure.
TEST(WriteLog, AFaultMetOnceMidRunEndsTheRun) {
  const std::vector<Op> ops = runWrites(700, 0);
  const Outcome complete = writeEachAtOnce(ops, {}, {});
  const Outcome got = throughTheLog(ops, Fault{.at = 200, .errnum = EIO, .once = true}, {});
  EXPECT_EQ(got.number, err::kDeviceIoError);
  EXPECT_EQ(got.site, Site::kPmcommWriteEntry);
  // The first flush: as many records as the log holds.
  const auto held = WriteLog::kCapacity / kRecord;
  EXPECT_EQ(got.pmcomm, complete.pmcomm.substr(0, held * kRecord));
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
  log.add(pmcomm, 0, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  EXPECT_THROW(log.flush(), Error);
  EXPECT_TRUE(log.failedWriteTo(pmcomm));
  EXPECT_EQ(log.firstWriteNotMade(), std::optional<std::uint64_t>(0));
  const int calls = pmcomm.calls;
  log.add(pmcomm, kRecord, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  log.flush();
  log.flushOnFailure();
  EXPECT_EQ(pmcomm.calls, calls);
}

TEST(WriteLog, SettleKeepsTheFailureForTheStepToTell) {
  FakeFile pmcomm(Fault{.at = kRecord, .errnum = ENOSPC});
  WriteLog log;
  const std::string record(kRecord, 'r');
  for (int n = 0; n < 3; ++n)
    log.add(pmcomm, n * kRecord, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  try {
    const WriteLog::FlushOnFailure flushing(log);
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
  log.add(pmcomm, 0, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  log.add(fifo, 0, asBytes(block), WriteKind::kListBlock, Site::kListWrite);
  log.add(pmcomm, kRecord, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  signalled = true;  // came while the write waited
  fifo.interruptedNow = true;
  EXPECT_NO_THROW(log.flush());
  EXPECT_TRUE(log.stoppedForSignal());
  EXPECT_TRUE(fifo.notWaiting);
  EXPECT_TRUE(log.idle());
  EXPECT_EQ(pmcomm.content, record);
  EXPECT_EQ(log.firstWriteNotMade(), std::optional<std::uint64_t>(1));
  EXPECT_TRUE(log.failedWriteTo(fifo));
  EXPECT_FALSE(log.failedWriteTo(pmcomm));
}

// A write added to a full log sends what waits out first; when a kept
// signal stops the log there, that write and every later one is not taken.
TEST(WriteLog, AfterAKeptSignalStoppedItTheLogTakesNothingMore) {
  static bool signalled = false;
  signalled = false;
  FakeFile fifo;
  fifo.waitsForever = true;
  FakeFile pmcomm;
  WriteLog log([] { return signalled; });
  const std::string blocks(WriteLog::kCapacity, 'b');
  const std::string record(kRecord, 'r');
  log.add(fifo, 0, asBytes(blocks), WriteKind::kListBlock, Site::kListWrite);
  signalled = true;
  log.add(pmcomm, 0, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  EXPECT_TRUE(log.stoppedForSignal());
  EXPECT_TRUE(log.idle());
  log.add(pmcomm, kRecord, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  EXPECT_TRUE(log.idle());
  EXPECT_NO_THROW(log.flush());
  EXPECT_EQ(pmcomm.content, "");
  EXPECT_EQ(log.firstWriteNotMade(), std::optional<std::uint64_t>(0));
}

// After a failed write stopped the log, closing the list writes its last
// text; a kept signal that breaks off that write's wait (a FIFO whose
// reader stopped) ends the program by the signal, as it does during the
// run: it is no failure of the list to tell.
TEST(WriteLog, AKeptSignalDuringTheLastTextIsNoFailure) {
  static bool signalled = false;
  signalled = false;
  FakeFile pmcomm(Fault{.at = 0, .errnum = EIO});
  FakeFile fifo;
  fifo.waitsForever = true;
  WriteLog log([] { return signalled; });
  const std::string record(kRecord, 'r');
  const std::string text(100, 't');
  log.textTaken(fifo, text.size());  // due: taken before the record
  log.add(pmcomm, 0, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  EXPECT_THROW(log.flush(), Error);
  signalled = true;  // comes while the last text waits
  fifo.interruptedNow = true;
  EXPECT_FALSE(log.closeText(fifo, 0, asBytes(text), Site::kListWrite));
  EXPECT_TRUE(log.stoppedForSignal());
  EXPECT_TRUE(fifo.notWaiting);
}

// In a run that did not stop, the list's last text goes out with what
// waits; a kept signal that breaks off its wait gives the list up too.
TEST(WriteLog, AKeptSignalDuringTheLastTextOfARunThatDidNotStop) {
  static bool signalled = false;
  signalled = false;
  FakeFile fifo;
  fifo.waitsForever = true;
  WriteLog log([] { return signalled; });
  const std::string text(100, 't');
  signalled = true;  // comes while the last text waits
  fifo.interruptedNow = true;
  EXPECT_FALSE(log.closeText(fifo, 0, asBytes(text), Site::kListWrite));
  EXPECT_TRUE(log.stoppedForSignal());
  EXPECT_TRUE(fifo.notWaiting);
  EXPECT_TRUE(log.idle());
}

// After a stop and a kept signal, the last text that a signal broke off
// (EINTR) is written again without waiting, and all of it goes out.
TEST(WriteLog, AKeptSignalDuringTheLastTextThatCanGoOnGoesOn) {
  static bool signalled = false;
  signalled = false;
  FakeFile pmcomm(Fault{.at = 0, .errnum = EIO});
  FakeFile list(Fault{.eintr = true});
  WriteLog log([] { return signalled; });
  const std::string record(kRecord, 'r');
  const std::string text(100, 't');
  log.textTaken(list, text.size());  // due: taken before the record
  log.add(pmcomm, 0, asBytes(record), WriteKind::kRecord, Site::kPmcommWriteEntry);
  EXPECT_THROW(log.flush(), Error);
  signalled = true;  // comes while the last text is written
  EXPECT_TRUE(log.closeText(list, 0, asBytes(text), Site::kListWrite));
  EXPECT_FALSE(log.stoppedForSignal());
  EXPECT_EQ(list.content, text);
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

// A signal that interrupts the sync is no failure of the disk: the sync is
// made again.
TEST(Commit, AnInterruptedSyncIsMadeAgain) {
  FakeFile file;
  file.syncInterruptions = 2;
  EXPECT_NO_THROW(commit(file, Site::kListClose));
  EXPECT_EQ(file.syncInterruptions, 0);
  EXPECT_TRUE(file.released);
}

}  // namespace
}  // namespace dirvex
