#include "host/write_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "errors/diagnostics.h"
#include "host/errno_map.h"
#include "host/signals.h"

namespace dirvex {

void WriteLog::add(WritableFile& file, std::int64_t offset, std::span<const std::uint8_t> bytes,
                   Site site) {
  if (failed_ || bytes.empty()) return;
  if (bytes_.size() + bytes.size() > kCapacity && !writes_.empty()) writeOut();
  writes_.push_back(Write{&file, offset, bytes_.size(), bytes.size(), site});
  ++added_;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void WriteLog::flush() { writeOut(); }

void WriteLog::writeAfterStop(WritableFile& file, std::int64_t offset,
                              std::span<const std::uint8_t> bytes, Site site) {
  const WriteOutcome outcome = writeFully(file, offset, bytes, interrupted_);
  if (outcome.errnum != 0) throw writeFailure(file, outcome, site);
}

void WriteLog::settle() noexcept {
  try {
    writeOut();
  } catch (const Error& e) {
    if (!settleFailure_) settleFailure_ = e;
  } catch (...) {  // EndingSignal: what could be written is written
  }
}

bool WriteLog::waiting(const WritableFile& file) const noexcept {
  for (const Write& w : writes_) {
    if (w.file == &file) return true;
  }
  return false;
}

// The end of the run of writes from `first` on that go out as one write:
// neighbours in the log that lie back to back in one file.
std::size_t WriteLog::runEnd(std::size_t first) const {
  std::size_t end = first + 1;
  if (oneAtATime_) return end;
  while (end < writes_.size() && writes_[end].file == writes_[first].file &&
         writes_[end].offset ==
             writes_[end - 1].offset + static_cast<std::int64_t>(writes_[end - 1].size)) {
    ++end;
  }
  return end;
}

bool WriteLog::signalled() noexcept {
  if (!notWaiting_ && interrupted_ && interrupted_()) notWaiting_ = true;
  return notWaiting_;
}

void WriteLog::writeOut() {
  if (failed_) {
    writes_.clear();
    bytes_.clear();
    return;
  }
  // The failure of a write of several, to be told once the redo is
  // through unless it was for lack of room (see the header).
  std::optional<Error> first;
  std::size_t redoEnd = 0;
  std::size_t i = 0;
  while (i < writes_.size()) {
    if (first && i >= redoEnd) {
      if (first->number() != err::kDiskFull) fail(*first, nullptr, i);
      first.reset();  // the redo went through: the run goes on
    }
    if (first && first->number() != err::kDiskFull &&
        writes_[i].site == Site::kPmcommWriteClosing) {
      fail(first->site() == Site::kPmcommWriteEntry ? first->atSite(writes_[i].site) : *first,
           nullptr, i);
    }
    if (signalled()) writes_[i].file->stopWaiting();
    const std::size_t end = runEnd(i);
    const Write& from = writes_[i];
    const std::size_t size = writes_[end - 1].begin + writes_[end - 1].size - from.begin;
    const WriteOutcome outcome = writeFully(
        *from.file, from.offset, std::span(bytes_.data() + from.begin, size), interrupted_);
    if (outcome.errnum == 0) {
      i = end;
      continue;
    }
    // The write it stopped in keeps only its bytes not yet stored.
    std::size_t k = i;
    std::size_t left = outcome.stored;
    while (left >= writes_[k].size) left -= writes_[k++].size;
    writes_[k].offset += static_cast<std::int64_t>(left);
    writes_[k].begin += left;
    writes_[k].size -= left;
    if (outcome.errnum == EINTR) {  // a kept signal: the rest without waiting
      i = k;
      continue;
    }
    if (signalled()) giveUp(k);
    const Error error = writeFailure(*writes_[k].file, outcome, writes_[k].site);
    if (end - i == 1) {
      // A refusal for lack of room may have come from the merging; where
      // the redo stops tells the failure then.
      fail(first && first->number() != err::kDiskFull ? *first : error, writes_[k].file, k);
    }
    oneAtATime_ = true;
    first = error;
    // Lack of room: the failed write is redone; any other failure: all
    // that waits is written, and the run ends.
    redoEnd = error.number() == err::kDiskFull ? end : writes_.size();
    i = k;
  }
  if (first && first->number() != err::kDiskFull) fail(*first, nullptr, writes_.size());
  writes_.clear();
  bytes_.clear();
}

void WriteLog::fail(const Error& error, const WritableFile* file, std::size_t stop) {
  failed_ = true;
  failedFile_ = file;
  stoppedAt_ = added_ - writes_.size() + stop;
  writes_.clear();
  bytes_.clear();
  throw error;
}

void WriteLog::giveUp(std::size_t stop) {
  // The write that could not go without waiting stops the run as a failed
  // one stops it: those before it are out, and its file is given up with
  // what it took.
  failed_ = true;
  failedFile_ = writes_[stop].file;
  stoppedAt_ = added_ - writes_.size() + stop;
  writes_.clear();
  bytes_.clear();
  throw signals::EndingSignal{signals::caught()};
}

}  // namespace dirvex
