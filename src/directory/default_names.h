// The names the directory files have when none is given.
#ifndef DIRVEX_DIRECTORY_DEFAULT_NAMES_H_
#define DIRVEX_DIRECTORY_DEFAULT_NAMES_H_

namespace dirvex {

inline constexpr const char* kDefaultQmodemName = "QMODEM.FON";
inline constexpr const char* kDefaultPmcommName = "PMCOMM.FON";

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_DEFAULT_NAMES_H_
