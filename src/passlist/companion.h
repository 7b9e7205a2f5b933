// Companion files: the file named by the Qmodem base name and an entry's
// companion number, and the probe that tells whether it exists.
#ifndef DIRVEX_PASSLIST_COMPANION_H_
#define DIRVEX_PASSLIST_COMPANION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file.h"
#include "host/file_name.h"

namespace dirvex {

// Returns the base name of the companion files of the Qmodem file `spec`:
// its folder part as it stands, then its last component up to and
// including that component's first period, or none of the component when
// it has no period ("old.d/QMODEM.FON.bak" gives "old.d/QMODEM.",
// "old.d/QMODEM" gives "old.d/", "QMODEM" the empty text).
std::string baseName(std::string_view spec);

// Returns the companion file name: `qmodemBaseName` followed by the decimal
// text of `companionNumber` (QMODEM. and -5 give QMODEM.-5).
std::string companionFileName(std::string_view qmodemBaseName, std::int16_t companionNumber);

// The probe of a run's companion files. Each probe opens the name as it
// stands, so a directory renamed or removed during the run answers as a
// lookup by name does.
class CompanionProbe {
 public:
  CompanionProbe(std::string_view qmodemBaseName, const FileNameRules& names,
                 Env& env = Env::posix());

  // Returns whether the companion file of `companionNumber` exists, by
  // opening it for reading without blocking and closing it at once;
  // nothing is read, created or changed. Not found is an answer, not a
  // failure. Every other outcome (a missing directory, refused access, a
  // directory of that name, a bad name, a failing close) is thrown as an
  // Error of the probe's line.
  bool probe(std::int16_t companionNumber);

  // The companion file name of the last probe.
  const std::string& name() const { return name_; }

 private:
  std::string baseName_;
  const FileNameRules& names_;
  Env& env_;
  std::string name_;
  std::size_t checkedLength_ = 0;  // the length of the names that passed the check
};

}  // namespace dirvex

#endif  // DIRVEX_PASSLIST_COMPANION_H_
