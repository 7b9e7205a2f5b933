// Which backups a run makes of the files it is about to change: a value
// that the command line fills in and the backups (host/backup.h) follow.
#ifndef DIRVEX_HOST_BACKUP_POLICY_H_
#define DIRVEX_HOST_BACKUP_POLICY_H_

#include <string>

namespace dirvex {

enum class BackupKind { kNone, kSimple, kNumbered, kExisting };

struct BackupPolicy {
  BackupKind kind = BackupKind::kNone;
  std::string suffix = "~";  // of simple backups
};

}  // namespace dirvex

#endif  // DIRVEX_HOST_BACKUP_POLICY_H_
