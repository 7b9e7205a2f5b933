// Which of the two directory formats a file holds, told by its length and,
// when that leaves it open, by its content.
#ifndef DIRVEX_SHOW_DIRECTORY_FORMAT_H_
#define DIRVEX_SHOW_DIRECTORY_FORMAT_H_

#include <cstdint>
#include <optional>
#include <span>

namespace dirvex {

enum class DirectoryFormat {
  kQmodem,  // 118-byte records with length-prefixed texts
  kPmcomm,  // 122-byte records with NUL-terminated texts and a closing record
};

// The answer of detectFormat().
enum class Detection {
  kQmodem,
  kPmcomm,
  kAmbiguous,  // both formats fit
  kNeither,    // no format fits
};

// Tells the format of a file holding `bytes`:
//  1. `given` (the user's choice) decides when there is one.
//  2. A length that is a whole number of 118-byte records and not of 122
//     picks Qmodem, one of 122 and not of 118 PMcomm: the picked format
//     when the file meets its content rule (directory/content_rules.h),
//     else neither.
//  3. Otherwise the content: one format whose rule the file meets decides;
//     else both fit (all zero bytes) or neither.
Detection detectFormat(std::span<const std::uint8_t> bytes,
                       std::optional<DirectoryFormat> given = std::nullopt);

// Whether `bytes` meets the content rule of `format`.
bool meetsContentRule(std::span<const std::uint8_t> bytes, DirectoryFormat format);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_DIRECTORY_FORMAT_H_
