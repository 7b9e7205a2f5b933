#include "passlist/password_list.h"

#include <sys/stat.h>

#include <algorithm>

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

std::string passwordListLine(const QmodemEntry& entry, bool companionFound,
                             std::string_view companionName) {
  if (entry.passwordField()[0] == 0 && !companionFound) return {};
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

PasswordList PasswordList::create(const std::string& name, std::string_view qmodemSpec,
                                  std::span<const FileIdentity> openFiles,
                                  const BackupPolicy& backup) {
  // The files of the run, in the order the run gives them.
  auto refuseSame = [&](const FileIdentity& identity) {
    for (std::size_t i = 0; i < openFiles.size(); ++i) {
      if (identity != openFiles[i]) continue;
      throw Error(err::kFileAlreadyOpen, Site::kListSameFile)
          .about(name, i == 0 ? "is the Qmodem file" : "is the PMcomm file");
    }
  };
  FileIdentity existing;
  if (File::identityOf(name, &existing)) refuseSame(existing);
  // Opened without emptying, so that the same-file check below comes before
  // any change; a new list is created for its owner only.
  File file = File::openForRewrite(name, kListMode, Site::kListCreate);
  FileIdentity identity = file.identity(Site::kListCreate);
  refuseSame(identity);
  file.lockForWriting(Site::kListLock);
  makeBackup(file, name, backup, kListMode, openFiles);
  file.restrictMode(kListMode);
  // Only a regular file is emptied, as a shell's ">" does: a device such as
  // /dev/null takes the list as it is.
  if (file.isRegularFile(Site::kListCreate)) file.truncate(Site::kListCreate);

  PasswordList list(std::move(file));
  list.buffer_.reserve(kBufferSize * 2);
  std::string header(qmodemSpec);
  header += " password list... ";
  header += kLineEnd;
  header.append(78, '=');
  header += kLineEnd;
  list.put(header);
  return list;
}

void PasswordList::addEntry(const QmodemEntry& entry, bool companionFound,
                            std::string_view companionName) {
  std::string line = passwordListLine(entry, companionFound, companionName);
  if (!line.empty()) put(line);
}

void PasswordList::put(std::string_view text) {
  buffer_ += text;
  taken_ += text.size();
  if (!deferred_ && buffer_.size() >= kBufferSize) {
    writeOut(buffer_.size() - buffer_.size() % kBufferSize);
  }
}

// Writes the first `size` buffered bytes. On a failure the list is closed at
// once and keeps what fitted; the rest of the buffer is dropped.
void PasswordList::writeOut(std::size_t size) {
  writeUntil(written_ + size);
  release(written_);
}

// Deferred write-out: the buffer may still hold written text, which is
// kept until release() so that a cut back file can be written again.

void PasswordList::writeUntil(std::uint64_t end) {
  try {
    appendUntil(end);
  } catch (const Error&) {
    buffer_.clear();
    file_.abandon();
    throw;
  }
}

std::optional<Error> PasswordList::tryWriteUntil(std::uint64_t end) noexcept {
  try {
    appendUntil(end);
    return std::nullopt;
  } catch (const Error& e) {
    return e;
  }
}

void PasswordList::appendUntil(std::uint64_t end) {
  if (end <= written_) return;
  const std::uint64_t start = taken_ - buffer_.size();
  const auto* text = reinterpret_cast<const std::uint8_t*>(buffer_.data());
  file_.append(std::span<const std::uint8_t>(text + (written_ - start), end - written_),
               Site::kListWrite);
  written_ = end;
}

void PasswordList::cutBack(std::uint64_t length) {
  file_.cutBack(static_cast<std::int64_t>(length), Site::kListWrite);
  written_ = length;
}

void PasswordList::release(std::uint64_t position) {
  const std::uint64_t start = taken_ - buffer_.size();
  position = std::min(position, written_);
  if (position > start) buffer_.erase(0, static_cast<std::size_t>(position - start));
}

void PasswordList::dropFrom(std::uint64_t position) {
  position = std::max(position, written_);
  if (position >= taken_) return;
  buffer_.resize(buffer_.size() - static_cast<std::size_t>(taken_ - position));
  taken_ = position;
}

void PasswordList::close() {
  if (!file_.isOpen()) return;
  if (taken_ > written_) writeOut(static_cast<std::size_t>(taken_ - written_));
  file_.commit(Site::kListClose);
}

}  // namespace dirvex
