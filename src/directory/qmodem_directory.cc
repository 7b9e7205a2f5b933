#include "directory/qmodem_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "directory/content_rules.h"
#include "directory/pmcomm_entry.h"

namespace dirvex {

namespace {

constexpr auto kRecordSize = static_cast<std::int64_t>(QmodemEntry::kSize);

}  // namespace

// The file became shorter while it was being read.
Error QmodemDirectory::shortened() const {
  return Error(err::kDeviceIoError, Site::kQmodemRead)
      .about(file_.path(), "the file became shorter while it was read");
}

QmodemDirectory QmodemDirectory::open(const std::string& spec, bool standardInput, Env& env) {
  File file = standardInput ? File::openStandardInput(Site::kQmodemOpen, env)
                            : File::openForReading(spec, Site::kQmodemOpen, env);
  if (file.isDirectory(Site::kQmodemOpen)) {
    throw Error(err::kPathFileAccess, Site::kQmodemOpen).about(spec, std::strerror(EISDIR));
  }
  // A terminal would be read as typed keys: no file of records.
  if (file.isTerminal()) {
    throw Error(err::kPathFileAccess, Site::kQmodemOpen).about(spec, "is a terminal");
  }
  FileIdentity identity = file.identity(Site::kQmodemOpen);
  const bool regular = file.isRegularFile(Site::kQmodemOpen);
  QmodemDirectory directory(std::move(file), identity);
  // A stream holds what it gave; a regular file of too many records is
  // told by entryCount(), after holdsPmcommDirectory() had its say (a
  // PMcomm directory of many records is one of them).
  if (standardInput || !regular) directory.readStream(spec, regular);
  return directory;
}

void QmodemDirectory::readStream(const std::string& spec, bool regular) {
  // One byte less than kMaxRecordNumber + 1 whole records is the most a
  // directory may hold; a file that reaches that size has too many.
  constexpr auto kLimit = static_cast<std::size_t>((kMaxRecordNumber + 1) * kRecordSize);
  std::optional<std::vector<std::uint8_t>> bytes = file_.readToEnd(kLimit, Site::kQmodemRead);
  // Given up for a kept ending signal: no content is judged on part of it,
  // and the run stops for the signal.
  if (!bytes) return;
  block_ = std::move(*bytes);
  if (block_.size() >= kLimit) {
    throw Error(err::kOverflow, Site::kQmodemCount).about(spec, moreThanMaxRecords("entries"));
  }
  if (block_.empty() && !regular) {
    throw Error(err::kPathFileAccess, Site::kQmodemRead).about(spec, "no data");
  }
  // Told before the bytes behind the last whole Qmodem record go: they may
  // complete a PMcomm record.
  streamedPmcomm_ = pmcommEntriesBeforeClosing(block_).value_or(0) > 0;
  block_.resize(block_.size() / QmodemEntry::kSize * QmodemEntry::kSize);
  streamed_ = true;
}

bool QmodemDirectory::holdsPmcommDirectory() const {
  if (streamed_) return streamedPmcomm_;
  // A PMcomm directory with an entry begins with a record that has the
  // words of one; any other file is told by its first record alone.
  try {
    PmcommEntry first;
    if (file_.readAt(0, first.bytes, Site::kQmodemRead) < first.bytes.size() ||
        isClosingRecord(first) || !hasFixedWords(first)) {
      return false;
    }
    // Enough for the largest PMcomm directory, its closing record included.
    constexpr std::int64_t kMostBytes = (kMaxRecordNumber + 1) * PmcommEntry::kSize;
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min(file_.length(Site::kQmodemLength), kMostBytes)));
    bytes.resize(file_.readAt(0, bytes, Site::kQmodemRead));
    return pmcommEntriesBeforeClosing(bytes).value_or(0) > 0;
  } catch (const Error&) {
    return false;  // told when the entry is read
  }
}

std::int16_t QmodemDirectory::entryCount() {
  if (streamed_) {
    count_ = static_cast<std::int16_t>(block_.size() / QmodemEntry::kSize);
    blockFirst_ = 1;
    blockEnd_ = count_ + 1;
    return count_;
  }
  std::int64_t records = file_.length(Site::kQmodemLength) / kRecordSize;
  // Checked again: the file may have grown since it was opened.
  if (records > kMaxRecordNumber) {
    throw Error(err::kOverflow, Site::kQmodemCount)
        .about(file_.path(), moreThanMaxRecords("entries"));
  }
  count_ = static_cast<std::int16_t>(records);
  return count_;
}

QmodemEntry QmodemDirectory::readEntry(std::int16_t n) {
  if (n < blockFirst_ || n >= blockEnd_) readBlock(n);
  if (failedEntry_ != 0 && n >= failedEntry_) throw Error(*failure_);
  QmodemEntry entry;
  const auto offset = static_cast<std::size_t>(n - blockFirst_) * QmodemEntry::kSize;
  std::memcpy(entry.bytes.data(), block_.data() + offset, QmodemEntry::kSize);
  return entry;
}

void QmodemDirectory::readBlock(std::int16_t first) {
  const std::int64_t entries = std::min<std::int64_t>(kBlockEntries, count_ - first + 1);
  block_.resize(static_cast<std::size_t>(entries) * QmodemEntry::kSize);
  blockFirst_ = first;
  blockEnd_ = static_cast<int>(first + entries);
  std::size_t done = 0;
  try {
    if (file_.readAt((first - 1) * kRecordSize, block_, Site::kQmodemRead, &done) ==
        block_.size()) {
      return;
    }
    // The file became shorter while it was being read.
    failure_ = shortened();
    failedEntry_ = static_cast<std::int16_t>(first + static_cast<std::int64_t>(done) / kRecordSize);
    return;
  } catch (const Error& e) {
    failure_ = e;
  }
  // Where the block's read stopped; the entries from there on one by one.
  std::int64_t i = static_cast<std::int64_t>(done) / kRecordSize;
  failedEntry_ = static_cast<std::int16_t>(first + i);
  for (; i < entries; ++i) {
    const auto at = static_cast<std::size_t>(i) * QmodemEntry::kSize;
    const std::span<std::uint8_t> one(block_.data() + at, QmodemEntry::kSize);
    try {
      if (file_.readAt((first - 1 + i) * kRecordSize, one, Site::kQmodemRead) == one.size()) {
        continue;
      }
      failure_ = shortened();
    } catch (const Error& e) {
      failure_ = e;
    }
    failedEntry_ = static_cast<std::int16_t>(first + i);
    return;
  }
}

int QmodemDirectory::countNonEmpty() {
  if (streamed_) return static_cast<int>(nonEmptyQmodemRecords(block_));
  // The blocks as readEntry() reads them; a failing read is thrown here.
  int count = 0;
  for (std::int64_t first = 1; first <= count_; first += kBlockEntries) {
    readBlock(static_cast<std::int16_t>(first));
    if (failedEntry_ != 0) throw Error(*failure_);
    count += static_cast<int>(nonEmptyQmodemRecords(block_));
  }
  return count;
}

void QmodemDirectory::close() { file_.close(Site::kQmodemClose); }

}  // namespace dirvex
