// Backups of the files a run is about to change, named as cp names them:
// simple (NAME~), numbered (NAME.~N~), or numbered where numbered backups
// exist already.
#ifndef DIRVEX_HOST_BACKUP_H_
#define DIRVEX_HOST_BACKUP_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "host/backup_policy.h"
#include "host/file.h"

namespace dirvex {

// The kind a CONTROL word names: none/off, simple/never, numbered/t,
// existing/nil, or an abbreviation that fits only one kind. Nothing for
// any other word.
std::optional<BackupKind> backupKindNamed(std::string_view word);

// The words backupKindNamed() takes, for a refusal's message.
inline constexpr std::string_view kBackupKindWords =
    "'none', 'off', 'simple', 'never', 'existing', 'nil', 'numbered', 't'";

// The suffix of simple backups: `given`, unless it is missing, empty or
// holds a "/" (it would put the backup elsewhere); then "~".
std::string backupSuffix(const char* given);

// A backup that could not be made: the file, the backup's name (empty
// when it was not found yet) and the system's reason.
struct BackupFailed {
  std::string file;
  std::string backup;
  std::string reason;
};

// Copies the open file `file`, opened under `name`, to its backup in the
// same directory: into an unnamed file (O_TMPFILE) that is forced to the
// disk and only then linked to a temporary name there, which is renamed to
// the backup's, so that no half backup is ever seen under the backup's
// name, and a failed or killed copy leaves nothing behind. On a file
// system without unnamed files the copy is made under the temporary name
// itself, which a kill during the copy leaves. The backup gets `mode`, or
// the file's own permission bits. Nothing is done when the policy makes no
// backups, or when the file is not a regular file or is empty. A backup
// name that is one of the files `keep` is refused. Throws BackupFailed.
void makeBackup(const File& file, const std::string& name, const BackupPolicy& policy,
                std::optional<mode_t> mode, std::span<const FileIdentity> keep);

}  // namespace dirvex

#endif  // DIRVEX_HOST_BACKUP_H_
