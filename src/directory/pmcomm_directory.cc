#include "directory/pmcomm_directory.h"

namespace dirvex {

namespace {

constexpr auto kRecordSize = static_cast<std::int64_t>(PmcommEntry::kSize);

Error sameFile(const std::string& spec) {
  return Error(err::kFileAlreadyOpen, Site::kPmcommSameFile).about(spec, "is the Qmodem file");
}

}  // namespace

PmcommDirectory PmcommDirectory::open(const std::string& spec, FileIdentity source) {
  // Checked before the open for writing, and again on what was opened, in
  // case the name changed in between.
  FileIdentity existing;
  if (File::identityOf(spec, &existing) && existing == source) {
    throw sameFile(spec);
  }
  File file = File::openForUpdate(spec, Site::kPmcommOpen);
  FileIdentity identity = file.identity(Site::kPmcommOpen);
  if (identity == source) throw sameFile(spec);
  return PmcommDirectory(std::move(file), identity);
}

std::int16_t PmcommDirectory::startRecord(bool appendMode) const {
  if (!appendMode) return 1;
  std::int64_t records = file_.length(Site::kPmcommLength) / kRecordSize;
  if (records > kMaxRecord) {
    throw Error(err::kOverflow, Site::kPmcommStart).about(file_.path(), "more than 32767 records");
  }
  return static_cast<std::int16_t>(records == 0 ? 1 : records);
}

std::int64_t PmcommDirectory::expectedStartRecord(const std::string& spec, bool appendMode) {
  if (!appendMode) return 1;
  const std::int64_t records = File::lengthOf(spec) / kRecordSize;
  return records == 0 ? 1 : records;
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
