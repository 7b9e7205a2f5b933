#include "host/write_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "errors/diagnostics.h"

namespace dirvex {

void WriteLog::add(WritableFile& file, std::int64_t offset, std::span<const std::uint8_t> bytes,
                   WriteKind kind, Site site) {
  if (failed_ || bytes.empty()) return;
  if (bytes_.size() + bytes.size() > kCapacity && !writes_.empty()) writeOut();
  if (failed_) return;  // a kept signal stopped the log
  if (kind == WriteKind::kListBlock) {
    textFile(file).handedOver = static_cast<std::uint64_t>(offset) + bytes.size();
  }
  writes_.push_back(Write{&file, offset, bytes_.size(), bytes.size(), kind, site});
  ++added_;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

WriteLog::TextFile& WriteLog::textFile(const WritableFile& file) {
  for (TextFile& text : textFiles_) {
    if (text.file == &file) return text;
  }
  return textFiles_.emplace_back(TextFile{&file, 0, 0, {}});
}

const WriteLog::TextFile* WriteLog::findTextFile(const WritableFile& file) const noexcept {
  for (const TextFile& text : textFiles_) {
    if (text.file == &file) return &text;
  }
  return nullptr;
}

void WriteLog::textTaken(const WritableFile& file, std::uint64_t end) {
  TextFile& text = textFile(file);
  if (!text.taken.empty() && text.taken.back().second == end) return;
  text.taken.emplace_back(added_, end);
}

std::uint64_t WriteLog::textWritten(const WritableFile& file) const noexcept {
  const TextFile* text = findTextFile(file);
  return text ? text->written : 0;
}

// The writes from `from` to `to` are out: what they take of a text file
// is written.
void WriteLog::madeOut(std::size_t from, std::size_t to) noexcept {
  for (std::size_t j = from; j < to; ++j) {
    const Write& w = writes_[j];
    if (w.kind != WriteKind::kListBlock) continue;
    for (TextFile& text : textFiles_) {
      if (text.file != w.file) continue;
      text.written = static_cast<std::uint64_t>(w.offset) + w.size;
      std::erase_if(text.taken, [&text](const auto& t) { return t.second <= text.written; });
    }
  }
}

bool WriteLog::closeText(WritableFile& file, std::uint64_t from, std::span<const std::uint8_t> text,
                         Site site) {
  if (failedWriteTo(file)) return false;
  const TextFile* known = findTextFile(file);
  if (!firstNotMade_) {
    const std::uint64_t handedOver = known ? known->handedOver : from;
    add(file, static_cast<std::int64_t>(handedOver),
        text.subspan(static_cast<std::size_t>(handedOver - from)), WriteKind::kListBlock, site);
    flush();
    return !stoppedForSignal_;
  }
  // The text taken before the first write not made is due.
  const std::uint64_t written = known ? known->written : from;
  std::uint64_t due = written;
  if (known) {
    for (const auto& [number, end] : known->taken) {
      if (number <= *firstNotMade_) due = std::max(due, end);
    }
  }
  if (due == written) return true;
  return writeDueText(file, static_cast<std::int64_t>(written),
                      text.subspan(static_cast<std::size_t>(written - from),
                                   static_cast<std::size_t>(due - written)),
                      site);
}

void WriteLog::flush() { writeOut(); }

bool WriteLog::writeDueText(WritableFile& file, std::int64_t offset,
                            std::span<const std::uint8_t> bytes, Site site) {
  for (;;) {
    if (signalled()) file.stopWaiting();
    const WriteOutcome outcome = writeFully(file, offset, bytes, interrupted_);
    if (outcome.errnum == 0) return true;
    offset += static_cast<std::int64_t>(outcome.stored);
    bytes = bytes.subspan(outcome.stored);
    // A kept signal broke off the wait: the rest goes without waiting, and
    // what cannot go so is given up, as during the run.
    if (outcome.errnum == EINTR) continue;
    if (signalled()) {
      stoppedForSignal_ = true;
      return false;
    }
    throw writeFailure(file, outcome, site);
  }
}

void WriteLog::flushOnFailure() noexcept {
  try {
    writeOut();
  } catch (const Error& e) {
    if (!flushFailure_) flushFailure_ = e;
  } catch (...) {  // NOLINT(bugprone-empty-catch): no memory for the failure's text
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
  std::optional<Failure> first;  // of a write of several (see the header)
  std::size_t redoEnd = 0;
  std::size_t i = 0;
  while (i < writes_.size()) {
    if (first && i >= redoEnd) {
      if (!first->lackOfRoom) fail(first->error, nullptr, i);
      first.reset();  // the redo went through: the run goes on
    }
    // A run that fails has no closing record. When the failed write held
    // it, and the redo got every other write it held through, it is the
    // one the failure may have come from.
    if (first && !first->lackOfRoom && writes_[i].kind == WriteKind::kClosingRecord) {
      fail(i < first->end ? writeFailure(*writes_[i].file, first->outcome, writes_[i].site)
                          : first->error,
           nullptr, i);
    }
    if (signalled()) writes_[i].file->stopWaiting();
    const std::size_t end = runEnd(i);
    const Write& from = writes_[i];
    const std::size_t size = writes_[end - 1].begin + writes_[end - 1].size - from.begin;
    const WriteOutcome outcome = writeFully(
        *from.file, from.offset, std::span(bytes_.data() + from.begin, size), interrupted_);
    if (outcome.errnum == 0) {
      madeOut(i, end);
      i = end;
      continue;
    }
    // The write it stopped in keeps only its bytes not yet stored.
    std::size_t k = i;
    std::size_t left = outcome.stored;
    while (left >= writes_[k].size) left -= writes_[k++].size;
    madeOut(i, k);
    writes_[k].offset += static_cast<std::int64_t>(left);
    writes_[k].begin += left;
    writes_[k].size -= left;
    if (outcome.errnum == EINTR) {  // a kept signal: the rest without waiting
      i = k;
      continue;
    }
    if (signalled()) {
      giveUp(k);
      return;
    }
    const Failure failure{writeFailure(*writes_[k].file, outcome, writes_[k].site), outcome,
                          lacksRoom(outcome.errnum), end};
    if (end - i == 1) {
      // A refusal for lack of room may have come from the merging; where
      // the redo stops tells the failure then.
      fail(first && !first->lackOfRoom ? first->error : failure.error, writes_[k].file, k);
    }
    oneAtATime_ = true;
    // Lack of room: the failed write is redone; any other failure: all
    // that waits is written, and the run ends.
    redoEnd = failure.lackOfRoom ? end : writes_.size();
    first = failure;
    i = k;
  }
  if (first && !first->lackOfRoom) fail(first->error, nullptr, writes_.size());
  writes_.clear();
  bytes_.clear();
}

void WriteLog::fail(const Error& error, const WritableFile* file, std::size_t stop) {
  failed_ = true;
  failedFile_ = file;
  firstNotMade_ = added_ - writes_.size() + stop;
  writes_.clear();
  bytes_.clear();
  throw error;
}

void WriteLog::giveUp(std::size_t stop) noexcept {
  // The write that could not go without waiting stops the run as a failed
  // one stops it: those before it are out, and its file is given up with
  // what it took.
  failed_ = true;
  stoppedForSignal_ = true;
  failedFile_ = writes_[stop].file;
  firstNotMade_ = added_ - writes_.size() + stop;
  writes_.clear();
  bytes_.clear();
}

}  // namespace dirvex
