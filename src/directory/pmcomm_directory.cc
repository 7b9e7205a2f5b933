#include "directory/pmcomm_directory.h"

#include <algorithm>
#include <span>
#include <vector>

#include "directory/content_rules.h"
#include "directory/qmodem_entry.h"
#include "errors/diagnostics.h"
#include "host/file_guard.h"

namespace dirvex {

namespace {

constexpr auto kRecordSize = static_cast<std::int64_t>(PmcommEntry::kSize);

Error sameFile(const std::string& spec) {
  return Error(err::kFileAlreadyOpen, Site::kPmcommSameFile).about(spec, "is the Qmodem file");
}

}  // namespace

PmcommDirectory PmcommDirectory::open(const std::string& spec, FileIdentity source, bool* created,
                                      Env& env) {
  // Checked before the open for writing, and again on what was opened, in
  // case the name changed in between.
  FileIdentity existing;
  if (File::identityOf(spec, &existing, env) && existing == source) {
    throw sameFile(spec);
  }
  File file = File::openForUpdate(spec, Site::kPmcommOpen, created, env);
  lockForWriting(file, Site::kPmcommLock);
  FileIdentity identity = file.identity(Site::kPmcommOpen);
  if (identity == source) throw sameFile(spec);
  if (isStandardOutputOrError(file)) {
    throw Error(err::kFileAlreadyOpen, Site::kPmcommConsole)
        .about(spec, "is standard output or standard error");
  }
  return PmcommDirectory(std::move(file), identity);
}

std::optional<PmcommDirectory> PmcommDirectory::inspect(const std::string& spec,
                                                        FileIdentity source, bool* exists,
                                                        Env& env) {
  FileIdentity existing;
  if (File::identityOf(spec, &existing, env) && existing == source) throw sameFile(spec);
  const std::optional<struct stat> st =
      File::inspectForWriting(spec, FileOp::kCreate, Site::kPmcommOpen, env);
  *exists = st.has_value();
  if (!st) return std::nullopt;
  if (isStandardOutputOrError(*st, env)) {
    throw Error(err::kFileAlreadyOpen, Site::kPmcommConsole)
        .about(spec, "is standard output or standard error");
  }
  if (!S_ISREG(st->st_mode)) return std::nullopt;
  File file = File::openForReading(spec, Site::kPmcommOpen, env);
  FileIdentity identity = file.identity(Site::kPmcommOpen);
  if (identity == source) throw sameFile(spec);
  return PmcommDirectory(std::move(file), identity);
}

namespace {

// The record number behind the directory in `file`: the first all-zero
// whole record, or the one behind the last whole record. Records beyond
// kMaxRecordNumber are not read; a file without an all-zero record up to
// there gives kMaxRecordNumber + 1.
std::int64_t endOfDirectory(const File& file, Site site) {
  constexpr std::int64_t kBlockRecords = 537;  // 64 KiB at most
  const std::int64_t records = std::min(file.length(site) / kRecordSize, kMaxRecordNumber);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kBlockRecords * kRecordSize));
  for (std::int64_t first = 0; first < records; first += kBlockRecords) {
    const std::int64_t count = std::min(kBlockRecords, records - first);
    const std::size_t got = file.readAt(
        first * kRecordSize,
        std::span<std::uint8_t>(block.data(), static_cast<std::size_t>(count * kRecordSize)), site);
    const std::int64_t whole = static_cast<std::int64_t>(got) / kRecordSize;
    for (std::int64_t i = 0; i < whole; ++i) {
      const auto* record = block.data() + i * kRecordSize;
      if (isClosingRecord(record)) return first + i + 1;
    }
    if (whole < count) return first + whole + 1;  // the file got shorter
  }
  return records + 1;
}

}  // namespace

std::int64_t PmcommDirectory::startRecord(bool appendMode) const {
  if (!appendMode) return 1;
  return endOfDirectory(file_, Site::kPmcommStart);
}

bool PmcommDirectory::holdsQmodemDirectory() const {
  if (!file_.isRegularFile(Site::kPmcommStart)) return false;
  // The Qmodem rule looks at each whole 118-byte record alone, so parts of
  // whole records are told one after another, and the first record that
  // fails it ends the reading. A part is also a whole number of PMcomm
  // records.
  constexpr std::size_t kPart = QmodemEntry::kSize * PmcommEntry::kSize * 4;  // 57 KiB
  std::vector<std::uint8_t> bytes;
  std::size_t inUse = 0;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kPart);
    const std::size_t got =
        file_.readAt(static_cast<std::int64_t>(at), std::span<std::uint8_t>(bytes).subspan(at),
                     Site::kPmcommStart);
    bytes.resize(at + got);
    const std::span<const std::uint8_t> part = std::span<const std::uint8_t>(bytes).subspan(at);
    if (!dirvex::holdsQmodemDirectory(part)) return false;
    inUse += nonEmptyQmodemRecords(part);
    if (got < kPart) break;
  }
  if (inUse == 0 || isPmcommDirectory(bytes)) return false;
  // Entries that a failed run left without their closing record are told
  // as the directory they make with one.
  const std::size_t whole = bytes.size() / PmcommEntry::kSize * PmcommEntry::kSize;
  bytes.resize(whole);
  bytes.resize(whole + PmcommEntry::kSize);  // zero bytes
  return pmcommEntriesBeforeClosing(bytes).value_or(0) == 0;
}

std::int64_t PmcommDirectory::expectedStartRecord(const std::string& spec, bool appendMode,
                                                  Env& env) {
  if (!appendMode) return 1;
  FileIdentity identity;
  if (!File::identityOf(spec, &identity, env)) return 1;
  try {
    const File file = File::openForReading(spec, Site::kPmcommStart, env);
    return endOfDirectory(file, Site::kPmcommStart);
  } catch (const Error&) {
    return 1;  // told once the file is opened for writing
  }
}

void PmcommDirectory::writeEntry(WriteLog& log, std::int16_t n, const PmcommEntry& entry) {
  log.add(file_, (n - 1) * kRecordSize, entry.bytes, WriteKind::kRecord, Site::kPmcommWriteEntry);
}

void PmcommDirectory::writeClosingRecord(WriteLog& log, std::int16_t n) {
  static constexpr std::uint8_t kClosing[PmcommEntry::kSize] = {};
  log.add(file_, (n - 1) * kRecordSize, kClosing, WriteKind::kClosingRecord,
          Site::kPmcommWriteClosing);
}

void PmcommDirectory::forceToDisk(const WriteLog& log) {
  if (!file_.isOpen() || synced_) return;
  if (log.waiting(file_)) programFault("the PMcomm file synced with records still waiting");
  if (log.failedWriteTo(file_)) return;
  synced_ = true;
  dirvex::forceToDisk(file_, Site::kPmcommClose);
}

void PmcommDirectory::close(const WriteLog& log) {
  if (!file_.isOpen()) return;
  if (log.waiting(file_)) programFault("the PMcomm file closed with records still waiting");
  if (log.failedWriteTo(file_)) {
    file_.abandon();
    return;
  }
  if (synced_) {
    file_.close(Site::kPmcommClose);
    return;
  }
  file_.commit(Site::kPmcommClose);
}

}  // namespace dirvex
