#include "directory/pmcomm_directory.h"

#include <algorithm>
#include <span>
#include <vector>

namespace dirvex {

namespace {

constexpr auto kRecordSize = static_cast<std::int64_t>(PmcommEntry::kSize);

Error sameFile(const std::string& spec) {
  return Error(err::kFileAlreadyOpen, Site::kPmcommSameFile).about(spec, "is the Qmodem file");
}

}  // namespace

PmcommDirectory PmcommDirectory::open(const std::string& spec, FileIdentity source, bool* created) {
  // Checked before the open for writing, and again on what was opened, in
  // case the name changed in between.
  FileIdentity existing;
  if (File::identityOf(spec, &existing) && existing == source) {
    throw sameFile(spec);
  }
  File file = File::openForUpdate(spec, Site::kPmcommOpen, created);
  file.lockForWriting(Site::kPmcommLock);
  FileIdentity identity = file.identity(Site::kPmcommOpen);
  if (identity == source) throw sameFile(spec);
  if (file.isStandardOutputOrError()) {
    throw Error(err::kFileAlreadyOpen, Site::kPmcommConsole)
        .about(spec, "is standard output or standard error");
  }
  return PmcommDirectory(std::move(file), identity);
}

std::optional<PmcommDirectory> PmcommDirectory::inspect(const std::string& spec,
                                                        FileIdentity source, bool* exists) {
  FileIdentity existing;
  if (File::identityOf(spec, &existing) && existing == source) throw sameFile(spec);
  const std::optional<struct stat> st =
      File::inspectForWriting(spec, FileOp::kCreate, Site::kPmcommOpen);
  *exists = st.has_value();
  if (!st) return std::nullopt;
  if (File::isStandardOutputOrError(*st)) {
    throw Error(err::kFileAlreadyOpen, Site::kPmcommConsole)
        .about(spec, "is standard output or standard error");
  }
  if (!S_ISREG(st->st_mode)) return std::nullopt;
  File file = File::openForReading(spec, Site::kPmcommOpen);
  FileIdentity identity = file.identity(Site::kPmcommOpen);
  if (identity == source) throw sameFile(spec);
  return PmcommDirectory(std::move(file), identity);
}

namespace {

// The record number behind the directory in `file`: the first all-zero
// whole record, or the one behind the last whole record. Records beyond
// kMaxRecord are not read; a file without an all-zero record up to there
// gives kMaxRecord + 1.
std::int64_t endOfDirectory(const File& file, Site site) {
  constexpr std::int64_t kBlockRecords = 537;  // 64 KiB at most
  const std::int64_t records =
      std::min(file.length(site) / kRecordSize, PmcommDirectory::kMaxRecord);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kBlockRecords * kRecordSize));
  for (std::int64_t first = 0; first < records; first += kBlockRecords) {
    const std::int64_t count = std::min(kBlockRecords, records - first);
    const std::size_t got = file.readAt(
        first * kRecordSize,
        std::span<std::uint8_t>(block.data(), static_cast<std::size_t>(count * kRecordSize)), site);
    const std::int64_t whole = static_cast<std::int64_t>(got) / kRecordSize;
    for (std::int64_t i = 0; i < whole; ++i) {
      const auto* record = block.data() + i * kRecordSize;
      if (std::all_of(record, record + kRecordSize, [](std::uint8_t b) { return b == 0; })) {
        return first + i + 1;
      }
    }
    if (whole < count) return first + whole + 1;  // the file got shorter
  }
  return records + 1;
}

}  // namespace

std::int16_t PmcommDirectory::startRecord(bool appendMode) const {
  if (!appendMode) return 1;
  const std::int64_t start = endOfDirectory(file_, Site::kPmcommStart);
  if (start > kMaxRecord) {
    throw Error(err::kOverflow, Site::kPmcommStart).about(file_.path(), "more than 32767 records");
  }
  return static_cast<std::int16_t>(start);
}

std::int64_t PmcommDirectory::expectedStartRecord(const std::string& spec, bool appendMode) {
  if (!appendMode) return 1;
  FileIdentity identity;
  if (!File::identityOf(spec, &identity)) return 1;
  try {
    const File file = File::openForReading(spec, Site::kPmcommStart);
    return endOfDirectory(file, Site::kPmcommStart);
  } catch (const Error&) {
    return 1;  // told once the file is opened for writing
  }
}

void PmcommDirectory::writeEntry(WriteLog& log, std::int16_t n, const PmcommEntry& entry) {
  log.add(file_, (n - 1) * kRecordSize, entry.bytes, Site::kPmcommWriteEntry);
}

void PmcommDirectory::writeClosingRecord(WriteLog& log, std::int16_t n) {
  static constexpr std::uint8_t kClosing[PmcommEntry::kSize] = {};
  log.add(file_, (n - 1) * kRecordSize, kClosing, Site::kPmcommWriteClosing);
}

void PmcommDirectory::close(const WriteLog& log) {
  if (!file_.isOpen()) return;
  if (log.waiting(file_)) programFault("the PMcomm file closed with records still waiting");
  if (log.failedOn(file_)) {
    file_.abandon();
    return;
  }
  file_.commit(Site::kPmcommClose);
}

}  // namespace dirvex
