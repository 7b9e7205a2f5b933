#include "directory/pmcomm_directory.h"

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
  writeRecord(n, entry.bytes.data(), Site::kPmcommWriteEntry);
}

void PmcommDirectory::writeClosingRecord(std::int16_t n) {
  static constexpr std::uint8_t kClosing[PmcommEntry::kSize] = {};
  writeRecord(n, kClosing, Site::kPmcommWriteClosing);
}

void PmcommDirectory::writeRecord(std::int16_t n, const std::uint8_t* bytes, Site site) {
  try {
    file_.writeAt((n - 1) * kRecordSize, std::span<const std::uint8_t>(bytes, PmcommEntry::kSize),
                  site);
  } catch (const Error&) {
    file_.abandon();
    throw;
  }
}

void PmcommDirectory::close() { file_.commit(Site::kPmcommClose); }

}  // namespace dirvex
