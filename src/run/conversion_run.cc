#include "run/conversion_run.h"

#include <algorithm>
#include <array>
#include <new>

#include "errors/diagnostics.h"
#include "host/file_guard.h"
#include "host/signals.h"
#include "passlist/companion.h"
#include "passlist/password_list.h"
#include "run/dialogue.h"
#include "run/version.h"

namespace dirvex {

namespace {

// True for the first two letters of `letters` (the answer's two cases).
bool isFirstAnswer(char key, std::string_view letters) {
  return key == letters[0] || key == letters[1];
}

// Throws "Overflow" unless `entries` entries from record `first` on, and
// the closing record behind them, all get a record number. The failure
// names the file that holds the records: the Qmodem file when the PMcomm
// file is written from record 1, else the PMcomm file, whose records in
// front of `first` stay; when none of its first kMaxRecordNumber records
// is all zero (`first` is beyond them), it holds its `held` whole records.
void requireRecordNumbers(std::int64_t first, std::int64_t entries, const std::string& qmodemSpec,
                          const std::string& pmcommSpec, std::int64_t held = 0) {
  if (first + entries <= kMaxRecordNumber) return;
  const Error overflow(err::kOverflow, Site::kRunRange);
  if (first == 1) {
    throw overflow.about(qmodemSpec, "holds " + std::to_string(entries) + " entries; at most " +
                                         std::to_string(kMaxRecordNumber - 1) +
                                         " fit beside the closing record");
  }
  const std::int64_t records = first > kMaxRecordNumber ? std::max(first - 1, held) : first - 1;
  throw overflow.about(pmcommSpec, "holds " + std::to_string(records) + " records; " +
                                       std::to_string(entries + 1) + " more would pass record " +
                                       std::to_string(kMaxRecordNumber));
}

// Whether two names of files that do not exist yet name the same new file:
// the same folder, and the same last component.
bool sameNewFile(const std::string& a, const std::string& b, Env& env) {
  auto split = [](const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    if (slash == std::string::npos) return std::pair<std::string, std::string>(".", name);
    return std::pair<std::string, std::string>(slash == 0 ? "/" : name.substr(0, slash),
                                               name.substr(slash + 1));
  };
  const auto [folderA, lastA] = split(a);
  const auto [folderB, lastB] = split(b);
  FileIdentity idA;
  FileIdentity idB;
  return lastA == lastB && File::identityOf(folderA, &idA, env) &&
         File::identityOf(folderB, &idB, env) && idA == idB;
}

// A backup that could not be made: one line on standard error.
void reportBackupFailure(const BackupFailed& failure) {
  std::string reason = "cannot back up";
  if (!failure.backup.empty()) reason += " to " + quotedName(failure.backup);
  reason += ": " + failure.reason;
  tell(failure.file, reason);
}

}  // namespace

Outcome ConversionRun::execute() {
  // The handler is in force for everything the run does.
  try {
    return proceed();
  } catch (const Error& e) {
    return handleError(e, handlerOut(), *this);
  } catch (const std::bad_alloc&) {
    return fatalReport(Error(err::kOutOfMemory, Site::kMemory), handlerOut(), *this);
  } catch (const BackupFailed& failure) {
    // Nothing was changed yet: the files are let go, what the run created
    // is removed again.
    try {
      closeAll();
    } catch (const Error&) {  // NOLINT(bugprone-empty-catch): the backup's failure is told
    }
    out_.console().flush();
    reportBackupFailure(failure);
    return Outcome::kFatal;
  } catch (const OutputFailed&) {
    // Before any file was opened; the caller tells it.
    return Outcome::kFatal;
  }
}

ReportOutput& ConversionRun::handlerOut() {
  // What the run wrote before comes out first.
  if (&reports_ != &out_) out_.console().flush();
  return reports_;
}

Outcome ConversionRun::proceed() {
  // The console's own endings of a reply or a question end the run there.
  if (const std::optional<Outcome> ending = dialogue()) return *ending;
  Outcome outcome = Outcome::kCompleted;
  try {
    outcome = convert();
  } catch (const Error&) {
    // A write that waited would have failed before the step that failed.
    if (log_.failure()) throw Error(*log_.failure());
    throw;
  }
  // A kept signal stopped the conversion: the files are closed, what waits
  // in the log going out first as far as it can without waiting.
  if (outcome == Outcome::kEndingSignal) return stopForSignal();
  return outcome;
}

Outcome ConversionRun::stopForSignal() {
  // The run stops as a failing run stops: the files are closed, and the
  // signal ends the program.
  try {
    closeAll();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the signal ends the run
  }
  out_.console().flush();
  return Outcome::kEndingSignal;
}

std::optional<Outcome> ConversionRun::dialogue() {
  // A preview prints its plan in place of the banner and the announcement.
  const bool quiet = given_.quiet || given_.dryRun;
  if (!quiet) {
    out_.lineEnd();
    out_.line("* Dirvex " DIRVEX_VERSION);
    out_.line("* The Qmodem to PMcomm .FON file converter");
    out_.lineEnd();
  }

  // An answer given on the command line is taken; the others are asked,
  // in the dialogue's order. Input that ends at a question, or Ctrl-C in a
  // reply, ends the run there.
  auto takeAnswer = [this](const std::optional<bool>& given, std::string_view prompt,
                           std::string_view letters, bool& answer) {
    if (given) {
      answer = *given;
      return true;
    }
    const std::optional<char> key = askKey(out_, prompt, letters);
    if (key) answer = isFirstAnswer(*key, letters);
    return key.has_value();
  };
  if (!takeAnswer(given_.listWanted, "Create password list PASWORDS.LST from QMODEM.FON? <Y/N> ",
                  "YyNn", options_.listWanted) ||
      !takeAnswer(given_.translateScripts,
                  "<T>ranslate script names to *.CMD or leave them <B>lank? ", "TtBb",
                  options_.translateScripts) ||
      !takeAnswer(given_.appendMode, "<A>ppend new records to PMCOMM.FON or <O>verwrite file? ",
                  "AaOo", options_.appendMode)) {
    return Outcome::kInputEnded;
  }

  auto takeSpec = [this](const std::optional<std::string>& given, std::string_view label,
                         std::string& spec) {
    if (given) {
      spec = *given;
      return true;
    }
    std::optional<std::string> reply = askFileSpec(out_, label, spec);
    if (reply) spec = std::move(*reply);
    return reply.has_value();
  };
  if (!takeSpec(given_.qmodemSpec, "Qmodem FON file specification <", qmodemSpec_) ||
      !takeSpec(given_.pmcommSpec, "PMcomm FON file specification <", pmcommSpec_)) {
    return Outcome::kBreak;
  }
  out_.console().endDialogue();

  if (quiet) return std::nullopt;
  out_.lineEnd();
  out_.item("Creating ");
  out_.item(pmcommSpec_);
  out_.item(" from ");
  out_.item(qmodemSpec_);
  out_.item("...");
  out_.lineEnd();
  out_.lineEnd();
  return std::nullopt;
}

Outcome ConversionRun::convert() {
  // The console must work up to here; from here on the files matter more.
  out_.console().flush();
  if (out_.console().outputError() != 0) throw OutputFailed{};
  signals::defer();
  const FileNameRules names = FileNameRules::forWorkingDirectory(env_);

  names.require(qmodemSpec_, Site::kQmodemName);
  qmodem_.emplace(QmodemDirectory::open(qmodemSpec_, given_.qmodemFromInput(), env_));
  // Reading a pipe may take long; a signal that came meanwhile ends the
  // run before anything is written.
  if (signals::caught() != 0) return Outcome::kEndingSignal;
  // Neither directory is taken for the other: a slip in the names (swapped
  // operands, a reply on the wrong line) would cost one of them.
  if (!given_.force && qmodem_->holdsPmcommDirectory()) {
    throw Error(err::kPathFileAccess, Site::kQmodemContent)
        .about(qmodemSpec_, "holds a PMcomm directory, not a Qmodem one");
  }
  const std::int16_t entryCount = qmodem_->entryCount();
  names.require(pmcommSpec_, Site::kPmcommName);
  // The closing record must get a record number too. Whether the entries
  // in use leave one is found out before the PMcomm file is created, and
  // checked again on the file as opened.
  // The PMcomm file's length is taken only for the failure's text.
  std::optional<int> nonEmpty;
  auto refuseOverflow = [&](std::int64_t startRecord, auto pmcommLength) {
    if (startRecord + entryCount <= kMaxRecordNumber) return;
    if (!nonEmpty) nonEmpty = qmodem_->countNonEmpty();
    requireRecordNumbers(startRecord, *nonEmpty, qmodemSpec_, pmcommSpec_,
                         pmcommLength() / static_cast<std::int64_t>(PmcommEntry::kSize));
  };
  refuseOverflow(PmcommDirectory::expectedStartRecord(pmcommSpec_, options_.appendMode, env_),
                 [&] { return File::lengthOf(pmcommSpec_, env_); });
  // A preview runs the same steps up to the first write, and writes,
  // creates, locks and changes nothing.
  const bool preview = given_.dryRun;
  if (preview) preview_.emplace(given_.preview, given_.encoding);
  bool pmcommExists = true;
  if (preview) {
    pmcomm_ = PmcommDirectory::inspect(pmcommSpec_, qmodem_->identity(), &pmcommExists, env_);
  } else {
    pmcomm_.emplace(PmcommDirectory::open(pmcommSpec_, qmodem_->identity(), &pmcommCreated_, env_));
  }
  if (!given_.force && pmcomm_ && pmcomm_->holdsQmodemDirectory()) {
    throw Error(err::kFileAlreadyOpen, Site::kPmcommContent)
        .about(pmcommSpec_, "holds a Qmodem directory; refusing to write PMcomm records over it");
  }
  const std::int64_t firstRecord = pmcomm_ ? pmcomm_->startRecord(options_.appendMode) : 1;
  refuseOverflow(firstRecord, [&] {
    return pmcomm_ ? pmcomm_->file().length(Site::kPmcommStart) : std::int64_t{0};
  });
  const auto startRecord = static_cast<std::int16_t>(firstRecord);
  // A preview's PMcomm file that the run would create is no file yet.
  FileIdentity pmcommIdentity = qmodem_->identity();
  if (pmcomm_) {
    pmcommIdentity = pmcomm_->identity();
  } else if (pmcommExists) {
    (void)File::identityOf(pmcommSpec_, &pmcommIdentity, env_);
  }
  const std::array<FileIdentity, 2> runFiles = {qmodem_->identity(), pmcommIdentity};
  int nextRecord = startRecord;
  int convertedCount = 0;

  // The list has a fixed name, so only the Qmodem base name is needed. A
  // directory read from a stream has no folder, so no companion files.
  const std::string qmodemBaseName = baseName(qmodemSpec_);
  const bool companions = !qmodem_->readAsStream();

  bool listRegular = true;
  if (options_.listWanted) {
    names.require(kPasswordListName, Site::kListName);
    if (!preview) {
      list_.emplace(PasswordList::open(kPasswordListName, qmodemSpec_, runFiles, env_));
    } else if (!pmcommExists && sameNewFile(pmcommSpec_, kPasswordListName, env_)) {
      // The run would have created it as the PMcomm file a moment before.
      throw Error(err::kFileAlreadyOpen, Site::kListSameFile)
          .about(kPasswordListName, "is the PMcomm file");
    } else {
      listRegular = PasswordList::inspect(kPasswordListName, runFiles, env_);
    }
  }
  // Every file is open, locked and accepted: only now are the backups
  // made, right before the first change, so that a refused run leaves the
  // earlier ones as they were.
  if (!preview) {
    makeBackup(pmcomm_->file(), pmcommSpec_, given_.backup, std::nullopt, runFiles);
    if (list_) list_->begin(given_.backup, runFiles);
  }
  // A step that fails leaves what writing each record and block at once
  // leaves: what waits in the log is written on the way out.
  const WriteLog::FlushOnFailure flushing(log_);
  if (list_) list_->handOverBlocks(log_);

  CompanionProbe probe(qmodemBaseName, names, env_);
  for (int n = 1; n <= entryCount; ++n) {
    if (signals::caught() != 0) return Outcome::kEndingSignal;
    const QmodemEntry entry = qmodem_->readEntry(static_cast<std::int16_t>(n));
    if (isEmptyEntry(entry)) continue;
    // The Qmodem file changed since it was counted.
    requireRecordNumbers(nextRecord, 1, qmodemSpec_, pmcommSpec_);
    if (preview) {
      EntryChanges changes;
      const PmcommEntry built = buildPmcommEntry(entry, options_.translateScripts, &changes);
      const bool companionFound = companions && probe.probe(entry.companionNumber());
      preview_->addEntry(n, nextRecord, entry, built, changes, companionFound, probe.name(),
                         options_.listWanted, isListed(entry, companionFound));
      ++nextRecord;
      ++convertedCount;
      continue;
    }
    pmcomm_->writeEntry(log_, static_cast<std::int16_t>(nextRecord),
                        buildPmcommEntry(entry, options_.translateScripts));
    // A kept signal stopped the log: the entry goes no further.
    if (log_.stoppedForSignal()) return Outcome::kEndingSignal;
    const bool companionFound = companions && probe.probe(entry.companionNumber());
    if (list_) list_->addEntry(log_, entry, companionFound, probe.name());
    ++nextRecord;
    ++convertedCount;
  }
  if (signals::caught() != 0) return Outcome::kEndingSignal;
  if (preview) {
    PreviewPlan plan;
    plan.qmodemSpec = qmodemSpec_;
    plan.qmodemFromInput = given_.qmodemFromInput();
    plan.pmcommSpec = pmcommSpec_;
    plan.entryCount = entryCount;
    plan.pmcommExists = pmcommExists;
    plan.pmcommRegular = !pmcommExists || pmcomm_.has_value();
    plan.listRegular = listRegular;
    plan.pmcommRecords = pmcomm_ ? pmcomm_->file().length(Site::kPmcommLength) /
                                       static_cast<std::int64_t>(PmcommEntry::kSize)
                                 : 0;
    plan.appendMode = options_.appendMode;
    plan.startRecord = startRecord;
    plan.listWanted = options_.listWanted;
    plan.listName = kPasswordListName;
    plan.translateScripts = options_.translateScripts;
    plan.backups = given_.backup.kind != BackupKind::kNone;
    closeAll();
    signals::release();
    out_.raw(preview_->finish(plan));
    return Outcome::kCompleted;
  }
  pmcomm_->writeClosingRecord(log_, static_cast<std::int16_t>(nextRecord));
  log_.flush();
  // A signal kept during the last writes (the log may have stopped for it)
  // ends the run without its summary.
  if (signals::caught() != 0) return Outcome::kEndingSignal;

  closeAll();
  out_.console().flush();
  signals::release();  // the run is complete; a signal now ends the program at once
  report(entryCount, convertedCount, nextRecord);
  return Outcome::kCompleted;
}

void ConversionRun::report(int entryCount, int convertedCount, int nextRecord) {
  if (given_.quiet) return;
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
  auto step = [&first](auto&& action) {
    try {
      action();
    } catch (const Error& e) {
      if (!first) first = e;
    }
  };
  // After a kept signal, what cannot be written without waiting is given
  // up on the way (the log stops for it); the signal ends the program once
  // the files are closed.
  // What waits goes out first. The PMcomm file is forced to the disk
  // before the list's last text is written and the list is synced, so
  // that after a power loss a list line stands without its record no more
  // often than the kernel's own write-back makes so.
  step([&] { log_.flush(); });
  if (pmcomm_) step([&] { pmcomm_->forceToDisk(log_); });
  if (list_) step([&] { list_->close(log_); });
  list_.reset();  // whatever a close left open is released here
  // The last step while the lock is held: a PMcomm file this run created
  // and left empty (refused, or failed at its first record) is removed, so
  // that no other run can have taken it meanwhile.
  if (pmcommCreated_ && pmcomm_ && pmcomm_->isOpen()) removeIfEmpty(pmcomm_->file());
  if (pmcomm_) step([&] { pmcomm_->close(log_); });
  pmcomm_.reset();
  if (qmodem_) step([&] { qmodem_->close(); });
  qmodem_.reset();
  if (first) throw Error(*first);
}

}  // namespace dirvex
