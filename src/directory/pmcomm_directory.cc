#include "directory/pmcomm_directory.h"

#include <algorithm>
#include <span>

namespace dirvex {

namespace {

constexpr auto kRecordSize = static_cast<std::int64_t>(PmcommEntry::kSize);

}  // namespace

PmcommDirectory PmcommDirectory::open(const std::string& spec, FileIdentity source) {
  // Checked before the open for writing, and again on what was opened, in
  // case the name changed in between.
  FileIdentity existing;
  if (File::identityOf(spec, &existing) && existing == source) {
    throw Error(err::kFileAlreadyOpen, Site::kPmcommSameFile);
  }
  File file = File::openForUpdate(spec, Site::kPmcommOpen);
  FileIdentity identity = file.identity(Site::kPmcommOpen);
  if (identity == source) throw Error(err::kFileAlreadyOpen, Site::kPmcommSameFile);
  return PmcommDirectory(std::move(file), identity);
}

std::int16_t PmcommDirectory::startRecord(bool appendMode) const {
  if (!appendMode) return 1;
  std::int64_t records = file_.length(Site::kPmcommLength) / kRecordSize;
  if (records > kMaxRecord) throw Error(err::kOverflow, Site::kPmcommStart);
  return static_cast<std::int16_t>(records == 0 ? 1 : records);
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

void PmcommDirectory::writePending(std::int16_t last) {
  const std::int64_t count = std::min<std::int64_t>(pendingCount(), last - firstPending_ + 1);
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
    const bool closing = closingPending_ && failed == pendingCount() - 1;
    pending_.clear();
    file_.abandon();
    throw Error(e.number(), closing ? Site::kPmcommWriteClosing : Site::kPmcommWriteEntry);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
  firstPending_ = static_cast<std::int16_t>(firstPending_ + count);
}

bool PmcommDirectory::tryWritePending() noexcept {
  if (pending_.empty()) return true;
  try {
    file_.writeAt((firstPending_ - 1) * kRecordSize, pending_, Site::kPmcommWriteEntry);
  } catch (const Error&) {
    return false;
  }
  pending_.clear();
  return true;
}

void PmcommDirectory::close() {
  if (!file_.isOpen()) return;
  writePending();
  file_.commit(Site::kPmcommClose);
}

}  // namespace dirvex
