// The range of record numbers shared by both directory formats.
#ifndef DIRVEX_DIRECTORY_RECORD_NUMBERS_H_
#define DIRVEX_DIRECTORY_RECORD_NUMBERS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace dirvex {

// The highest record number, and so the most records a directory holds:
// entry counts and record numbers are signed 16-bit.
inline constexpr std::int64_t kMaxRecordNumber = 32767;

// The text that tells a file holds more than kMaxRecordNumber of `what`
// ("entries", "records"): "more than 32767 entries".
inline std::string moreThanMaxRecords(std::string_view what) {
  return "more than " + std::to_string(kMaxRecordNumber) + " " + std::string(what);
}

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_RECORD_NUMBERS_H_
