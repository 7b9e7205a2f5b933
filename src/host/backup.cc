#include "host/backup.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirvex {

namespace {

struct KindWord {
  std::string_view word;
  BackupKind kind;
};

constexpr std::array<KindWord, 8> kKindWords = {{
    {"none", BackupKind::kNone},
    {"off", BackupKind::kNone},
    {"simple", BackupKind::kSimple},
    {"never", BackupKind::kSimple},
    {"existing", BackupKind::kExisting},
    {"nil", BackupKind::kExisting},
    {"numbered", BackupKind::kNumbered},
    {"t", BackupKind::kNumbered},
}};

// The directory part of `name` with its "/" ("" for none), and the rest.
std::pair<std::string, std::string> splitName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

// The highest N of the backups BASE.~N~ in `directory`, 0 for none.
unsigned long highestNumber(const std::string& directory, const std::string& base,
                            const std::string& file) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) throw BackupFailed{file, "", std::strerror(errno)};
  const std::string prefix = base + ".~";
  unsigned long highest = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (!entryName.starts_with(prefix) || !entryName.ends_with('~')) continue;
    const std::string_view digits =
        entryName.substr(prefix.size(), entryName.size() - prefix.size() - 1);
    if (digits.empty() || digits[0] < '1' || digits[0] > '9' || digits.size() > 9) continue;
    unsigned long number = 0;
    bool allDigits = true;
    for (char c : digits) {
      allDigits = allDigits && c >= '0' && c <= '9';
      number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    if (allDigits && number > highest) highest = number;
  }
  ::closedir(dir);
  return highest;
}

// Closes a descriptor this file opened, keeping errno.
void closeQuietly(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// `count` letters and digits, as mkstemp(3) puts in its names.
std::string randomLetters(std::size_t count) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<unsigned char> bytes(count);
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
    // No entropy yet: the time, the process and the call tell the names
    // apart.
    static unsigned long calls = 0;
    auto seed = static_cast<unsigned long>(::time(nullptr)) ^
                (static_cast<unsigned long>(::getpid()) << 16) ^ (++calls << 40);
    for (unsigned char& b : bytes) {
      seed = seed * 6364136223846793005UL + 1442695040888963407UL;
      b = static_cast<unsigned char>(seed >> 33);
    }
  }
  std::string out;
  for (unsigned char b : bytes) out += kLetters[b % kLetters.size()];
  return out;
}

// Copies everything `from` holds to `to`; false with errno on a failure.
bool copyAll(int from, int to) {
  constexpr std::size_t kBlock = std::size_t{64} * 1024;
  std::vector<char> buffer(kBlock);
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      if (w == 0) {
        errno = ENOSPC;
        return false;
      }
      done += w;
    }
    offset += n;
  }
}

}  // namespace

std::optional<BackupKind> backupKindNamed(std::string_view word) {
  std::optional<BackupKind> found;
  for (const KindWord& row : kKindWords) {
    if (row.word == word) return row.kind;
    if (!word.empty() && row.word.starts_with(word)) {
      if (found && *found != row.kind) return std::nullopt;  // ambiguous
      found = row.kind;
    }
  }
  return found;
}

std::string backupSuffix(const char* given) {
  if (given == nullptr || *given == '\0' || std::strchr(given, '/') != nullptr) return "~";
  return given;
}

void makeBackup(const File& file, const std::string& name, const BackupPolicy& policy,
                std::optional<mode_t> mode, std::span<const FileIdentity> keep) {
  if (policy.kind == BackupKind::kNone) return;
  struct stat st {};
  if (::fstat(file.descriptor(), &st) != 0) throw BackupFailed{name, "", std::strerror(errno)};
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return;

  const std::pair<std::string, std::string> parts = splitName(name);
  const std::string& directory = parts.first;
  const std::string& base = parts.second;
  unsigned long number = 0;
  if (policy.kind != BackupKind::kSimple) number = highestNumber(directory, base, name);
  const bool numbered =
      policy.kind == BackupKind::kNumbered || (policy.kind == BackupKind::kExisting && number > 0);
  auto backupName = [&] {
    return numbered ? directory + base + ".~" + std::to_string(number + 1) + "~"
                    : directory + base + policy.suffix;
  };
  std::string backup = backupName();
  auto failed = [&](int errnum) { return BackupFailed{name, backup, std::strerror(errnum)}; };

  // The file is read through its own open; a list opened for writing only
  // is opened once more, for reading, through that open.
  int from = file.descriptor();
  int reopened = -1;
  const int access = ::fcntl(from, F_GETFL);
  if (access >= 0 && (access & O_ACCMODE) == O_WRONLY) {
    const std::string self = "/proc/self/fd/" + std::to_string(from);
    reopened = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (reopened < 0) throw failed(errno);
    from = reopened;
  }
  // Where the file system offers it, the copy is made in an unnamed file
  // that gets a name only once it is complete and on the disk, so that a
  // kill during the copy leaves nothing; elsewhere under a temporary name.
  const std::string folder = directory.empty() ? "." : directory;
  std::string temporary = directory + ".dirvex-backup-XXXXXX";
  bool unnamed = true;
  int to = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (to < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    unnamed = false;
    to = ::mkostemp(temporary.data(), O_CLOEXEC);
  }
  if (to < 0) {
    const int errnum = errno;
    if (reopened >= 0) closeQuietly(reopened);
    throw failed(errnum);
  }
  auto giveUp = [&](int errnum) {
    closeQuietly(to);
    if (reopened >= 0) closeQuietly(reopened);
    if (!unnamed) (void)::unlink(temporary.c_str());
    return failed(errnum);
  };
  if (!copyAll(from, to)) throw giveUp(errno);
  if (reopened >= 0) {
    ::close(reopened);
    reopened = -1;
  }
  if (::fchmod(to, mode.value_or(st.st_mode & 0777)) != 0) throw giveUp(errno);
  if (::fsync(to) != 0) throw giveUp(errno);
  if (unnamed) {
    // A name of its own, free at the moment of the link.
    const std::string self = "/proc/self/fd/" + std::to_string(to);
    for (unsigned attempt = 0;; ++attempt) {
      temporary = directory + ".dirvex-backup-" + randomLetters(6);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        break;
      }
      if (errno != EEXIST || attempt == 100) throw giveUp(errno);
    }
  }
  if (::close(to) != 0) {
    const int errnum = errno;
    (void)::unlink(temporary.c_str());
    throw failed(errnum);
  }
  // The backup takes the place of an older one of its name, but never of a
  // file this run works on.
  for (;;) {
    struct stat there {};
    bool isKept = false;
    if (::stat(backup.c_str(), &there) == 0) {
      for (const FileIdentity& identity : keep) {
        isKept = isKept || (identity.device == there.st_dev && identity.inode == there.st_ino);
      }
    }
    if (isKept) {
      (void)::unlink(temporary.c_str());
      throw BackupFailed{name, backup, "it names a file this run reads or writes"};
    }
    const int renamed = numbered ? ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD,
                                               backup.c_str(), RENAME_NOREPLACE)
                                 : ::rename(temporary.c_str(), backup.c_str());
    if (renamed == 0) break;
    if (numbered && errno == EEXIST) {  // another backup took the number
      ++number;
      backup = backupName();
      continue;
    }
    if (numbered && errno == EINVAL) {  // a file system without it
      if (::link(temporary.c_str(), backup.c_str()) == 0) {
        (void)::unlink(temporary.c_str());
        break;
      }
      if (errno == EEXIST) {
        ++number;
        backup = backupName();
        continue;
      }
    }
    const int errnum = errno;
    (void)::unlink(temporary.c_str());
    throw failed(errnum);
  }
  // The new name on the disk too, as far as the directory can be synced.
  const int dir =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

}  // namespace dirvex
