#include "passlist/password_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/file_guard.h"

namespace dirvex {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kNameColumns = 30;
constexpr std::size_t kCompanionColumn = 48;
constexpr mode_t kListMode = S_IRUSR | S_IWUSR;

}  // namespace

std::size_t listColumnAfter(std::string_view text) noexcept {
  std::size_t column = 0;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b == '\r') {
      column = 0;
    } else if (b >= 32) {
      ++column;
    }
  }
  return column;
}

bool isListed(const QmodemEntry& entry, bool companionFound) noexcept {
  return entry.hasPassword() || companionFound;
}

std::string passwordListLine(const QmodemEntry& entry, bool companionFound,
                             std::string_view companionName) {
  if (!isListed(entry, companionFound)) return {};
  std::string name = entry.name();
  std::size_t trimmed = name.find_last_not_of(' ');
  trimmed = trimmed == std::string::npos ? 0 : trimmed + 1;

  std::string line = name;
  line.append(kNameColumns - trimmed, '.');
  line += entry.password();
  if (companionFound) {
    std::size_t column = listColumnAfter(line);
    if (column < kCompanionColumn) {
      line.append(kCompanionColumn - 1 - column, ' ');
    } else {
      line += kLineEnd;
      line.append(kCompanionColumn - 1, ' ');
    }
    line += companionName;
  }
  line += kLineEnd;
  return line;
}

namespace {

// Refuses `identity` when it is one of the run's files, given in the order
// the run gives them: the Qmodem file, the PMcomm file.
void refuseRunFile(const std::string& name, const FileIdentity& identity,
                   std::span<const FileIdentity> openFiles) {
  for (std::size_t i = 0; i < openFiles.size(); ++i) {
    if (identity != openFiles[i]) continue;
    throw Error(err::kFileAlreadyOpen, Site::kListSameFile)
        .about(name, i == 0 ? "is the Qmodem file" : "is the PMcomm file");
  }
}

// A list that others could still read: it gets no password.
Error notPrivate(const std::string& name, std::string_view reason) {
  return Error(err::kPermissionDenied, Site::kListPrivate)
      .about(name, "cannot make it private: " + std::string(reason));
}

}  // namespace

bool PasswordList::inspect(const std::string& name, std::span<const FileIdentity> openFiles,
                           Env& env) {
  FileIdentity existing;
  if (File::identityOf(name, &existing, env)) refuseRunFile(name, existing, openFiles);
  const std::optional<struct stat> st =
      File::inspectForWriting(name, FileOp::kRewrite, Site::kListCreate, env);
  if (!st) return true;
  if (!S_ISREG(st->st_mode)) return false;
  // Only its owner (or the superuser) may narrow its mode.
  const uid_t self = ::geteuid();
  if ((st->st_mode & (S_IRGRP | S_IROTH)) != 0 && self != 0 && self != st->st_uid) {
    throw notPrivate(name, std::strerror(EPERM));
  }
  return true;
}

PasswordList PasswordList::open(const std::string& name, std::string_view qmodemSpec,
                                std::span<const FileIdentity> openFiles, Env& env) {
  auto refuseSame = [&](const FileIdentity& identity) { refuseRunFile(name, identity, openFiles); };
  FileIdentity existing;
  if (File::identityOf(name, &existing, env)) refuseSame(existing);
  // Opened without emptying, so that the checks below come before any
  // change; a new list is created for its owner only.
  bool created = false;
  PasswordList list(File::openForRewrite(name, kListMode, Site::kListCreate, &created, env));
  list.created_ = created;
  File& file = list.file_;
  refuseSame(file.identity(Site::kListCreate));
  lockForWriting(file, Site::kListLock);
  // A regular file that others could still read gets no password: its
  // owner is another user, or its file system fixes the modes.
  list.modeBefore_ = file.status(Site::kListCreate).st_mode & 07777;
  const int refused = file.setMode(kListMode);
  const struct stat st = file.status(Site::kListCreate);
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char kept[40];
    (void)std::snprintf(kept, sizeof kept, "its file system keeps mode %04o",
                        static_cast<unsigned>(st.st_mode & 07777));
    throw notPrivate(name, refused != 0 ? std::strerror(refused) : kept);
  }

  list.text_.reserve(kBufferSize * 2);
  std::string header(qmodemSpec);
  header += " password list... ";
  header += kLineEnd;
  header.append(78, '=');
  header += kLineEnd;
  list.take(header);
  return list;
}

void PasswordList::begin(const BackupPolicy& backup, std::span<const FileIdentity> keep) {
  makeBackup(file_, file_.path(), backup, kListMode, keep);
  // Only a regular file is emptied, as a shell's ">" does: a device such as
  // /dev/null takes the list as it is.
  if (file_.isRegularFile(Site::kListCreate)) file_.truncate(Site::kListCreate);
  begun_ = true;
}

PasswordList::~PasswordList() { leaveUnbegun(); }

void PasswordList::leaveUnbegun() noexcept {
  if (begun_ || !file_.isOpen()) return;
  // Refused before its first change: an existing list stays as it was (its
  // mode too), one this run created is removed again.
  if (created_) {
    (void)removeIfEmpty(file_);
  } else if (modeBefore_) {
    (void)file_.setMode(*modeBefore_);
  }
  file_.abandon();
}

void PasswordList::addEntry(WriteLog& log, const QmodemEntry& entry, bool companionFound,
                            std::string_view companionName) {
  forgetWritten(log);
  take(passwordListLine(entry, companionFound, companionName));
  handOverBlocks(log);
}

// Keeps only the text behind the blocks that `log` has written.
void PasswordList::forgetWritten(const WriteLog& log) {
  const std::uint64_t written = log.textWritten(file_);
  if (written <= textStart_) return;
  text_.erase(0, static_cast<std::size_t>(written - textStart_));
  textStart_ = written;
}

// Takes `text` as the text behind what was taken.
void PasswordList::take(std::string_view text) {
  text_ += text;
  taken_ += text.size();
}

std::span<const std::uint8_t> PasswordList::textBetween(std::uint64_t from,
                                                        std::uint64_t to) const {
  return std::span(reinterpret_cast<const std::uint8_t*>(text_.data()) + (from - textStart_),
                   static_cast<std::size_t>(to - from));
}

void PasswordList::handOverBlocks(WriteLog& log) {
  log.textTaken(file_, taken_);
  while (taken_ - loggedLength_ >= kBufferSize) {
    const std::uint64_t end = loggedLength_ + kBufferSize;
    log.add(file_, static_cast<std::int64_t>(loggedLength_), textBetween(loggedLength_, end),
            WriteKind::kListBlock, Site::kListWrite);
    loggedLength_ = end;
  }
}

void PasswordList::close(WriteLog& log) {
  if (!file_.isOpen()) return;
  if (!begun_) {
    leaveUnbegun();
    return;
  }
  // What of the last text is written, after a stop too, is the log's to
  // tell.
  if (!log.closeText(file_, textStart_, textBetween(textStart_, taken_), Site::kListWrite)) {
    file_.abandon();
    return;
  }
  file_.commit(Site::kListClose);
}

}  // namespace dirvex
