#include "run/conversion_run.h"

#include <array>

#include "passlist/companion.h"
#include "run/dialogue.h"

namespace dirvex {

namespace {

// True for the first two letters of `letters` (the answer's two cases).
bool isFirstAnswer(char key, std::string_view letters) {
  return key == letters[0] || key == letters[1];
}

}  // namespace

void ConversionRun::execute() {
  dialogue();
  convert();
}

void ConversionRun::dialogue() {
  out_.lineEnd();
  out_.line("* Dirvex 1.00");
  out_.line("* The Qmodem to PMcomm .FON file converter");
  out_.lineEnd();

  constexpr std::string_view kListLetters = "YyNn";
  constexpr std::string_view kScriptLetters = "TtBb";
  constexpr std::string_view kAppendLetters = "AaOo";
  options_.listWanted = isFirstAnswer(
      askKey(out_, "Create password list PASWORDS.LST from QMODEM.FON? <Y/N> ", kListLetters),
      kListLetters);
  options_.translateScripts = isFirstAnswer(
      askKey(out_, "<T>ranslate script names to *.CMD or leave them <B>lank? ", kScriptLetters),
      kScriptLetters);
  options_.appendMode = isFirstAnswer(
      askKey(out_, "<A>ppend new records to PMCOMM.FON or <O>verwrite file? ", kAppendLetters),
      kAppendLetters);

  qmodemSpec_ = askFileSpec(out_, "Qmodem FON file specification <", qmodemSpec_);
  pmcommSpec_ = askFileSpec(out_, "PMcomm FON file specification <", pmcommSpec_);
  out_.console().endDialogue();

  out_.lineEnd();
  out_.item("Creating ");
  out_.item(pmcommSpec_);
  out_.item(" from ");
  out_.item(qmodemSpec_);
  out_.item("...");
  out_.lineEnd();
  out_.lineEnd();
}

void ConversionRun::convert() {
  const FileNameRules names = FileNameRules::forWorkingDirectory();

  names.require(qmodemSpec_, Site::kQmodemName);
  qmodem_.emplace(QmodemDirectory::open(qmodemSpec_));
  names.require(pmcommSpec_, Site::kPmcommName);
  pmcomm_.emplace(PmcommDirectory::open(pmcommSpec_, qmodem_->identity()));

  const std::int16_t entryCount = qmodem_->entryCount();
  const std::int16_t startRecord = pmcomm_->startRecord(options_.appendMode);
  // The closing record must get a record number too.
  if (startRecord + qmodem_->nonEmptyCount() > PmcommDirectory::kMaxRecord) {
    throw Error(err::kOverflow, Site::kRunRange);
  }
  int nextRecord = startRecord;
  int convertedCount = 0;

  // The list has a fixed name, so only the Qmodem base name is needed.
  const std::string qmodemBaseName = baseName(qmodemSpec_);

  if (options_.listWanted) {
    names.require(kPasswordListName, Site::kListName);
    const std::array<FileIdentity, 2> runFiles = {qmodem_->identity(), pmcomm_->identity()};
    list_.emplace(PasswordList::create(kPasswordListName, qmodemSpec_, runFiles));
    list_->deferWriteOut();
  }
  fastWrites_ = hasRoomForRun(qmodem_->nonEmptyCount());

  CompanionProbe probe(qmodemBaseName, names);
  for (int n = 1; n <= entryCount; ++n) {
    const QmodemEntry entry = qmodem_->readEntry(static_cast<std::int16_t>(n));
    if (isEmptyEntry(entry)) continue;
    try {
      markListFor(nextRecord);
      pmcomm_->writeEntry(static_cast<std::int16_t>(nextRecord),
                          buildPmcommEntry(entry, options_.translateScripts));
      const bool companionFound = probe.probe(entry.companionNumber());
      if (list_) list_->addEntry(entry, companionFound, probe.name());
      if (pmcomm_->batchFull()) writePending();
    } catch (...) {
      settle();
      throw;
    }
    ++nextRecord;
    ++convertedCount;
  }
  try {
    markListFor(nextRecord);
    pmcomm_->writeClosingRecord(static_cast<std::int16_t>(nextRecord));
    writePending();
  } catch (...) {
    settle();
    throw;
  }

  closeAll();
  report(entryCount, convertedCount, nextRecord);
}

// The PMcomm records wait in a batch, and the list keeps its text. What a
// run leaves must still be what writing each record at once, and each of
// the list's 512-byte blocks as soon as it is full, leaves. So both are
// written out before any failure is reported, and when a write fails, the
// waiting records and blocks are written in that order: up to the failing
// one, which is then reported. When a record cannot be written, the
// entries from its own on were, as far as anyone can see, never probed or
// listed: their lines are dropped. When the list fails, the later records
// were never due.

namespace {

constexpr std::uint64_t kListBlock = PasswordList::kBufferSize;

// More than a list line can take: name, leader, password, a move to a new
// line and column 48, the longest companion file name, line ends.
constexpr std::int64_t kMostListBytesPerEntry = 400;
constexpr std::int64_t kRoomToSpare = 16 << 20;

}  // namespace

bool ConversionRun::hasRoomForRun(int entries) const {
  const std::int64_t needed =
      (entries + 1) * static_cast<std::int64_t>(PmcommEntry::kSize) +
      (list_ ? static_cast<std::int64_t>(list_->position()) + entries * kMostListBytesPerEntry
             : 0) +
      kRoomToSpare;
  return pmcomm_->room() >= needed && (!list_ || list_->room() >= needed);
}

std::uint64_t ConversionRun::listMark(int record) const {
  return listMarks_[static_cast<std::size_t>(record) % listMarks_.size()];
}

void ConversionRun::markListFor(int record) {
  if (list_) listMarks_[static_cast<std::size_t>(record) % listMarks_.size()] = list_->position();
}

void ConversionRun::writePending() {
  if (fastWrites_) {
    // The list's due blocks, then the records, each as one write. The
    // order differs from writing each at once, which only tells when the
    // disk fills up; there is room, so only a file's own failure can stop
    // a write, and that is settled below.
    const std::uint64_t start = list_ ? list_->written() : 0;
    const std::uint64_t due = list_ ? list_->position() / kListBlock * kListBlock : 0;
    if ((!list_ || list_->tryWriteUntil(due)) && pmcomm_->tryWritePending()) {
      if (list_) list_->release(list_->written());
      return;
    }
    if (list_) {
      try {
        list_->cutBack(start);
      } catch (const Error&) {
        pmcomm_->discardPending();
        throw;
      }
    }
  }
  writeInOrder();
}

void ConversionRun::writeInOrder() {
  try {
    if (list_) {
      const int first = pmcomm_->firstPending();
      const int last = first + pmcomm_->pendingCount() - 1;
      for (int r = first; r <= last; ++r) {
        // The list's length once the entry of record r is listed.
        const std::uint64_t after = r < last ? listMark(r + 1) : list_->position();
        const std::uint64_t end = after / kListBlock * kListBlock;
        if (end > list_->written()) {
          pmcomm_->writePending(static_cast<std::int16_t>(r));
          list_->writeUntil(end);
        }
      }
    }
    pmcomm_->writePending();
  } catch (const Error&) {
    if (pmcomm_->failedRecord() != 0) {
      if (list_) list_->dropFrom(listMark(pmcomm_->failedRecord()));
    } else {
      pmcomm_->discardPending();
    }
    throw;
  }
  if (list_) list_->release(list_->written());
}

void ConversionRun::settle() {
  const bool writeFailed = pmcomm_->failedRecord() != 0 || (list_ && !list_->isOpen());
  if (!writeFailed) writePending();  // a write that fails takes the failure's place
}

void ConversionRun::report(int entryCount, int convertedCount, int nextRecord) {
  out_.item(std::to_string(entryCount));
  out_.item(" ");
  out_.item("entries processed;");
  out_.count(convertedCount);
  out_.item("entries converted!");
  out_.lineEnd();
  out_.item("PMcomm file now has");
  out_.count(nextRecord - 1);
  out_.item("entries.");
  out_.lineEnd();

  out_.lineEnd();
  out_.line("Thank you for using Dirvex: your dialing directory");
  out_.line("is ready for PMcomm.");
  out_.line("If this program saved you hours of tedium while");
  out_.line("making the switch to OS/2, consider the author in");
  out_.line("your will, when your tax refund arrives, etc.");
  out_.lineEnd();
  out_.line("Questions and reports are welcome at the Dirvex project.");
}

void ConversionRun::closeAll() {
  std::optional<Error> first;
  auto closeOne = [&first](auto& file) {
    if (!file) return;
    try {
      file->close();
    } catch (const Error& e) {
      if (!first) first = e;
    }
    file.reset();  // whatever the close left open is released here
  };
  closeOne(list_);
  closeOne(pmcomm_);
  closeOne(qmodem_);
  if (first) throw Error(*first);
}

}  // namespace dirvex
