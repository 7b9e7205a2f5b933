#include "run/pending_writes.h"

#include <algorithm>

namespace dirvex {

namespace {

constexpr std::uint64_t kListBlock = PasswordList::kBufferSize;

// More than a list line can take: name, leader, password, a move to a new
// line and column 48, the longest companion file name, line ends.
constexpr std::int64_t kMostListBytesPerEntry = 400;
constexpr std::int64_t kRoomToSpare = 16 << 20;

}  // namespace

PendingWrites::PendingWrites(PmcommDirectory& pmcomm, PasswordList* list, int entries)
    : pmcomm_(pmcomm), list_(list) {
  if (list_) list_->deferWriteOut();
  fastWrites_ = hasRoomForRun(entries);
}

bool PendingWrites::hasRoomForRun(int entries) const {
  const std::int64_t needed =
      (entries + 1) * static_cast<std::int64_t>(PmcommEntry::kSize) +
      (list_ ? static_cast<std::int64_t>(list_->position()) + entries * kMostListBytesPerEntry
             : 0) +
      kRoomToSpare;
  return pmcomm_.room() >= needed && (!list_ || list_->room() >= needed);
}

std::uint64_t PendingWrites::listMark(int record) const {
  return listMarks_[static_cast<std::size_t>(record) % listMarks_.size()];
}

void PendingWrites::startRecord(int record) {
  if (list_) listMarks_[static_cast<std::size_t>(record) % listMarks_.size()] = list_->position();
}

void PendingWrites::writePending() {
  try {
    if (fastWrites_) {
      // The list's due blocks, then the records, each as one write. The
      // order differs from writing each at once, which only tells when the
      // disk fills up; there is room, so only a file's own failure can stop
      // a write, and that is settled below.
      const std::uint64_t start = list_ ? list_->written() : 0;
      const std::uint64_t due = list_ ? list_->position() / kListBlock * kListBlock : 0;
      std::optional<Error> failure = list_ ? list_->tryWriteUntil(due) : std::nullopt;
      const bool listWritten = !failure;
      if (!failure) failure = pmcomm_.tryWritePending();
      if (!failure) {
        if (list_) list_->release(list_->written());
        return;
      }
      writeFailed(*failure);
      if (list_) {
        // Back to the blocks that were due before the first record that
        // still waits; the records before it are written.
        std::uint64_t keep = start;
        if (listWritten && pmcomm_.pendingCount() > 0) {
          keep = std::max(start, listMark(pmcomm_.firstPending()) / kListBlock * kListBlock);
        }
        try {
          list_->cutBack(keep);
        } catch (const Error&) {
          pmcomm_.discardPending();
          throw;
        }
      }
    }
    writeInOrder();
  } catch (const Error&) {
    failed_ = true;
    throw;
  }
}

void PendingWrites::writeInOrder() {
  try {
    if (list_ && pmcomm_.pendingCount() > 0) {
      const int first = pmcomm_.firstPending();
      const int last = first + pmcomm_.pendingCount() - 1;
      for (int r = first; r <= last; ++r) {
        // The list's length once the entry of record r is listed.
        const std::uint64_t after = r < last ? listMark(r + 1) : list_->position();
        const std::uint64_t end = after / kListBlock * kListBlock;
        if (end > list_->written()) {
          writeRecordsUpTo(r);
          writeListUntil(end);
        }
      }
    }
    writeRecordsUpTo(static_cast<int>(PmcommDirectory::kMaxRecord));
  } catch (const Error&) {
    if (pmcomm_.failedRecord() != 0) {
      if (list_) list_->dropFrom(listMark(pmcomm_.failedRecord()));
    } else {
      pmcomm_.discardPending();
    }
    throw;
  }
  if (list_) list_->release(list_->written());
  if (untold_) {
    // The run stops at its closing record, which is not written: a failure
    // of the PMcomm file is told as that record's.
    const bool atClosing = pmcomm_.closingPending() && untold_->site() == Site::kPmcommWriteEntry;
    pmcomm_.discardPending();
    throw atClosing ? untold_->atSite(Site::kPmcommWriteClosing) : Error(*untold_);
  }
}

void PendingWrites::writeRecordsUpTo(int record) {
  if (pmcomm_.pendingCount() == 0) return;
  const auto last = static_cast<std::int16_t>(std::min<int>(record, PmcommDirectory::kMaxRecord));
  const int count = std::min<int>(pmcomm_.pendingCount(), last - pmcomm_.firstPending() + 1);
  if (!oneAtATime_ && count > 1) {
    std::optional<Error> failure = pmcomm_.tryWritePending(last);
    if (!failure) return;
    writeFailed(*failure);
  }
  while (pmcomm_.pendingCount() > 0 && pmcomm_.firstPending() <= last) {
    if (untold_ && pmcomm_.closingPending() && pmcomm_.pendingCount() == 1) return;
    pmcomm_.writePending(pmcomm_.firstPending());
  }
}

void PendingWrites::writeListUntil(std::uint64_t end) {
  // Block by block; an entry's line fills at most one, so this costs no
  // write of its own.
  while (list_->written() < end) {
    list_->writeUntil(std::min(end, (list_->written() / kListBlock + 1) * kListBlock));
  }
}

void PendingWrites::writeFailed(const Error& error) {
  fastWrites_ = false;
  oneAtATime_ = true;
  if (error.number() != err::kDiskFull && !untold_) untold_ = error;
}

void PendingWrites::settle() {
  const bool alreadyFailed = failed_ || pmcomm_.failedRecord() != 0 || (list_ && !list_->isOpen());
  if (!alreadyFailed) writePending();  // a write that fails takes the failure's place
}

void PendingWrites::endRecord() {
  if (pmcomm_.batchFull()) writePending();
}

}  // namespace dirvex
