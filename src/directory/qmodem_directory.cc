#include "directory/qmodem_directory.h"

#include <cstring>

namespace dirvex {

namespace {

constexpr auto kRecordSize = static_cast<std::int64_t>(QmodemEntry::kSize);

}  // namespace

QmodemDirectory QmodemDirectory::open(const std::string& spec) {
  File file = File::openForReading(spec, Site::kQmodemOpen);
  if (file.isDirectory(Site::kQmodemOpen)) throw Error(err::kPathFileAccess, Site::kQmodemOpen);
  FileIdentity identity = file.identity(Site::kQmodemOpen);
  // Known as soon as the file is open, so checked before any other file is
  // opened or created.
  if (file.length(Site::kQmodemLength) / kRecordSize > kMaxEntries) {
    throw Error(err::kOverflow, Site::kQmodemCount);
  }
  return QmodemDirectory(std::move(file), identity);
}

std::int16_t QmodemDirectory::entryCount() {
  std::int64_t records = file_.length(Site::kQmodemLength) / kRecordSize;
  // Checked again: the file may have grown since it was opened.
  if (records > kMaxEntries) throw Error(err::kOverflow, Site::kQmodemCount);
  records_.resize(static_cast<std::size_t>(records) * QmodemEntry::kSize);
  if (file_.readAt(0, records_, Site::kQmodemRead) != records_.size()) {
    // The file became shorter while it was being read.
    throw Error(err::kDeviceIoError, Site::kQmodemRead);
  }
  return static_cast<std::int16_t>(records);
}

QmodemEntry QmodemDirectory::readEntry(std::int16_t n) const {
  QmodemEntry entry;
  std::size_t offset = static_cast<std::size_t>(n - 1) * QmodemEntry::kSize;
  std::memcpy(entry.bytes.data(), records_.data() + offset, QmodemEntry::kSize);
  return entry;
}

int QmodemDirectory::nonEmptyCount() const {
  int count = 0;
  for (std::size_t offset = 0; offset < records_.size(); offset += QmodemEntry::kSize) {
    count += records_[offset] != 0;
  }
  return count;
}

void QmodemDirectory::close() { file_.close(Site::kQmodemClose); }

}  // namespace dirvex
