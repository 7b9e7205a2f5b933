#include "run/pending_writes.h"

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
  if (fastWrites_) {
    // The list's due blocks, then the records, each as one write. The
    // order differs from writing each at once, which only tells when the
    // disk fills up; there is room, so only a file's own failure can stop
    // a write, and that is settled below.
    const std::uint64_t start = list_ ? list_->written() : 0;
    const std::uint64_t due = list_ ? list_->position() / kListBlock * kListBlock : 0;
    if ((!list_ || list_->tryWriteUntil(due)) && pmcomm_.tryWritePending()) {
      if (list_) list_->release(list_->written());
      return;
    }
    if (list_) {
      try {
        list_->cutBack(start);
      } catch (const Error&) {
        pmcomm_.discardPending();
        throw;
      }
    }
  }
  writeInOrder();
}

void PendingWrites::writeInOrder() {
  try {
    if (list_) {
      const int first = pmcomm_.firstPending();
      const int last = first + pmcomm_.pendingCount() - 1;
      for (int r = first; r <= last; ++r) {
        // The list's length once the entry of record r is listed.
        const std::uint64_t after = r < last ? listMark(r + 1) : list_->position();
        const std::uint64_t end = after / kListBlock * kListBlock;
        if (end > list_->written()) {
          pmcomm_.writePending(static_cast<std::int16_t>(r));
          list_->writeUntil(end);
        }
      }
    }
    pmcomm_.writePending();
  } catch (const Error&) {
    if (pmcomm_.failedRecord() != 0) {
      if (list_) list_->dropFrom(listMark(pmcomm_.failedRecord()));
    } else {
      pmcomm_.discardPending();
    }
    throw;
  }
  if (list_) list_->release(list_->written());
}

void PendingWrites::settle() {
  const bool writeFailed = pmcomm_.failedRecord() != 0 || (list_ && !list_->isOpen());
  if (!writeFailed) writePending();  // a write that fails takes the failure's place
}

void PendingWrites::endRecord() {
  if (pmcomm_.batchFull()) writePending();
}

}  // namespace dirvex
