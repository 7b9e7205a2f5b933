// Companion files: the file named by the Qmodem base name and an entry's
// companion number, and the probe that tells whether it exists.
#ifndef DIRVEX_PASSLIST_COMPANION_H_
#define DIRVEX_PASSLIST_COMPANION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_name.h"

namespace dirvex {

// Returns the companion file name: `qmodemBaseName` followed by the decimal
// text of `companionNumber` (QMODEM. and -5 give QMODEM.-5).
std::string companionFileName(std::string_view qmodemBaseName, std::int16_t companionNumber);

// Returns whether the companion file exists, by opening it for reading
// without blocking and closing it at once; nothing is read, created or
// changed. Every outcome but found and not found (a missing directory,
// refused access, a directory of that name, a bad name, a failing close) is
// thrown as an Error of the probe's line.
bool probeCompanion(std::string_view qmodemBaseName, std::int16_t companionNumber,
                    const FileNameRules& names);

}  // namespace dirvex

#endif  // DIRVEX_PASSLIST_COMPANION_H_
