#include "directory/pmcomm_directory.h"

#include <algorithm>
#include <span>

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

void PmcommDirectory::writeEntry(std::int16_t n, const PmcommEntry& entry) {
  addRecord(n, entry.bytes.data(), false);
}

void PmcommDirectory::writeClosingRecord(std::int16_t n) {
  static constexpr std::uint8_t kClosing[PmcommEntry::kSize] = {};
  addRecord(n, kClosing, true);
}

void PmcommDirectory::addRecord(std::int16_t n, const std::uint8_t* bytes, bool closing) {
  if (!pending_.empty() && (n != firstPending_ + pendingCount() || batchFull())) writePending();
  if (pending_.empty()) firstPending_ = n;
  pending_.insert(pending_.end(), bytes, bytes + PmcommEntry::kSize);
  closingPending_ = closing;
}

std::int64_t PmcommDirectory::countUpTo(std::int16_t last) const {
  return std::min<std::int64_t>(pendingCount(), last - firstPending_ + 1);
}

// The site of the waiting record at `index` (from 0).
Site PmcommDirectory::siteOfRecord(std::int64_t index) const {
  const bool closing = closingPending_ && index == pendingCount() - 1;
  return closing ? Site::kPmcommWriteClosing : Site::kPmcommWriteEntry;
}

// The first `count` waiting records are written.
void PmcommDirectory::dropWritten(std::int64_t count) {
  pending_.erase(pending_.begin(),
                 pending_.begin() + static_cast<std::ptrdiff_t>(count * kRecordSize));
  firstPending_ = static_cast<std::int16_t>(firstPending_ + count);
}

void PmcommDirectory::writePending(std::int16_t last) {
  const std::int64_t count = countUpTo(last);
  if (count <= 0) return;
  const auto size = static_cast<std::size_t>(count * kRecordSize);
  std::size_t stored = 0;
  try {
    file_.writeAt((firstPending_ - 1) * kRecordSize,
                  std::span<const std::uint8_t>(pending_.data(), size), Site::kPmcommWriteEntry,
                  &stored);
  } catch (const Error& e) {
    // The write stopped in the record that holds byte `stored`.
    const std::int64_t failed = static_cast<std::int64_t>(stored) / kRecordSize;
    failedRecord_ = static_cast<std::int16_t>(firstPending_ + failed);
    const Site site = siteOfRecord(failed);
    pending_.clear();
    file_.abandon();
    throw e.atSite(site);
  }
  dropWritten(count);
}

std::optional<Error> PmcommDirectory::tryWritePending(std::int16_t last) noexcept {
  const std::int64_t count = countUpTo(last);
  if (count <= 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(count * kRecordSize);
  std::size_t stored = 0;
  try {
    file_.writeAt((firstPending_ - 1) * kRecordSize,
                  std::span<const std::uint8_t>(pending_.data(), size), Site::kPmcommWriteEntry,
                  &stored);
  } catch (const Error& e) {
    const std::int64_t whole = static_cast<std::int64_t>(stored) / kRecordSize;
    const Site site = siteOfRecord(whole);
    dropWritten(whole);
    return e.atSite(site);
  }
  dropWritten(count);
  return std::nullopt;
}

void PmcommDirectory::close() {
  if (!file_.isOpen()) return;
  writePending();
  file_.commit(Site::kPmcommClose);
}

}  // namespace dirvex
