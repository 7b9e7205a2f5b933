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
//  1. A length that is a whole number of 118-byte records and not of 122 is
//     Qmodem; one of 122 and not of 118 is PMcomm.
//  2. Otherwise the content (directory/content_rules.h): one format whose
//     rule the file meets decides.
//  3. Otherwise `given` decides when there is one; else both or neither fit.
Detection detectFormat(std::span<const std::uint8_t> bytes,
                       std::optional<DirectoryFormat> given = std::nullopt);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_DIRECTORY_FORMAT_H_
