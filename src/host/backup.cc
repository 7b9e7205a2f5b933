#include "host/backup.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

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
struct Numbers {
  std::string prefix;
  unsigned long highest = 0;
};

void takeNumber(void* context, const char* name) {
  auto& numbers = *static_cast<Numbers*>(context);
  const std::string& prefix = numbers.prefix;
  unsigned long& highest = numbers.highest;
  {
    const std::string_view entryName = name;
    if (!entryName.starts_with(prefix) || !entryName.ends_with('~')) return;
    const std::string_view digits =
        entryName.substr(prefix.size(), entryName.size() - prefix.size() - 1);
    if (digits.empty() || digits[0] < '1' || digits[0] > '9' || digits.size() > 9) return;
    unsigned long number = 0;
    bool allDigits = true;
    for (char c : digits) {
      allDigits = allDigits && c >= '0' && c <= '9';
      number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    if (allDigits && number > highest) highest = number;
  }
}

unsigned long highestNumber(Env& env, const std::string& directory, const std::string& base,
                            const std::string& file) {
  Numbers numbers{base + ".~"};
  if (env.forEachName(directory.empty() ? "." : directory, takeNumber, &numbers) != 0) {
    throw BackupFailed{file, "", std::strerror(errno)};
  }
  return numbers.highest;
}

// Closes a descriptor this file opened, keeping errno.
void closeQuietly(Env& env, int fd) {
  const int saved = errno;
  (void)env.close(fd);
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
bool copyAll(Env& env, int from, int to) {
  constexpr std::size_t kBlock = std::size_t{64} * 1024;
  std::vector<char> buffer(kBlock);
  for (off_t offset = 0;;) {
    const ssize_t n = env.readAt(from, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = env.write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      if (w == 0) {
        errno = kStoredNothing;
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
    // Several rows may match if they name one kind. "n" meets "none" and then "never", two kinds,
    // so nothing is returned; "ne" fits only "never".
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
  Env& env = file.env();
  struct stat st {};
  if (env.fileStatus(file.descriptor(), &st) != 0) {
    throw BackupFailed{name, "", std::strerror(errno)};
  }
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return;

  const std::pair<std::string, std::string> parts = splitName(name);
  const std::string& directory = parts.first;
  const std::string& base = parts.second;
  unsigned long number = 0;
  if (policy.kind != BackupKind::kSimple) number = highestNumber(env, directory, base, name);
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
  const int access = env.statusFlags(from);
  if (access >= 0 && (access & O_ACCMODE) == O_WRONLY) {
    reopened = env.reopenForReading(from);
    if (reopened < 0) throw failed(errno);
    from = reopened;
  }
  // Where the file system offers it, the copy is made in an unnamed file
  // that gets a name only once it is complete and on the disk, so that a
  // kill during the copy leaves nothing; elsewhere under a temporary name.
  const std::string folder = directory.empty() ? "." : directory;
  std::string temporary = directory + ".dirvex-backup-XXXXXX";
  bool unnamed = true;
  int to = env.open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (to < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    unnamed = false;
    to = env.makeTemporary(temporary);
  }
  if (to < 0) {
    const int errnum = errno;
    if (reopened >= 0) closeQuietly(env, reopened);
    throw failed(errnum);
  }
  auto giveUp = [&](int errnum) {
    closeQuietly(env, to);
    if (reopened >= 0) closeQuietly(env, reopened);
    if (!unnamed) (void)env.unlink(temporary);
    return failed(errnum);
  };
  if (!copyAll(env, from, to)) throw giveUp(errno);
  if (reopened >= 0) {
    (void)env.close(reopened);
    reopened = -1;
  }
  if (env.changeMode(to, mode.value_or(st.st_mode & 0777)) != 0) throw giveUp(errno);
  if (env.sync(to) != 0) throw giveUp(errno);
  if (unnamed) {
    // A name of its own, free at the moment of the link.
    for (unsigned attempt = 0;; ++attempt) {
      temporary = directory + ".dirvex-backup-" + randomLetters(6);
      if (env.linkOpen(to, temporary) == 0) break;
      if (errno != EEXIST || attempt == 100) throw giveUp(errno);
    }
  }
  if (env.close(to) != 0) {
    const int errnum = errno;
    (void)env.unlink(temporary);
    throw failed(errnum);
  }
  // The backup takes the place of an older one of its name, but never of a
  // file this run works on.
  for (;;) {
    struct stat there {};
    bool isKept = false;
    if (env.nameStatus(backup, &there) == 0) {
      for (const FileIdentity& identity : keep) {
        isKept = isKept || (identity.device == there.st_dev && identity.inode == there.st_ino);
      }
    }
    if (isKept) {
      (void)env.unlink(temporary);
      throw BackupFailed{name, backup, "it names a file this run reads or writes"};
    }
    const int renamed = env.rename(temporary, backup, numbered);
    if (renamed == 0) break;
    if (numbered && errno == EEXIST) {  // another backup took the number
      ++number;
      backup = backupName();
      continue;
    }
    if (numbered && errno == EINVAL) {  // a file system without it
      if (env.link(temporary, backup) == 0) {
        (void)env.unlink(temporary);
        break;
      }
      if (errno == EEXIST) {
        ++number;
        backup = backupName();
        continue;
      }
    }
    const int errnum = errno;
    (void)env.unlink(temporary);
    throw failed(errnum);
  }
  // The new name on the disk too, as far as the directory can be synced.
  const int dir =
      env.open(directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir >= 0) {
    (void)env.sync(dir);
    (void)env.close(dir);
  }
}

}  // namespace dirvex
