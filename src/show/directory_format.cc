/*
 * Tells the two directory formats apart from the bytes alone where possible. The length is tried
 * first, then the contents of the records, and the caller's choice only breaks a tie.
 */
#include "show/directory_format.h"

#include <cstring>

#include "directory/pmcomm_entry.h"
#include "directory/qmodem_entry.h"

namespace dirvex {

bool looksLikePmcomm(std::span<const std::uint8_t> bytes) {
  PmcommEntry record;
  for (std::size_t at = 0; at + PmcommEntry::kSize <= bytes.size(); at += PmcommEntry::kSize) {
    std::memcpy(record.bytes.data(), bytes.data() + at, PmcommEntry::kSize);
    // Tested before the fixed words, so the scan ends here and whatever follows the closing record
    // is not looked at.
    if (isClosingRecord(record)) return true;
    if (!hasFixedWords(record)) return false;
  }
  return false;  // no closing record
}

bool looksLikeQmodem(std::span<const std::uint8_t> bytes) {
  using Q = QmodemEntry;
  for (std::size_t at = 0; at + Q::kSize <= bytes.size(); at += Q::kSize) {
    const std::uint8_t* r = bytes.data() + at;
    // The first byte of each of these fields must be below the field's width; a byte equal to the
    // width already rules the format out.
    if (r[Q::kNameOffset] >= Q::kNameWidth || r[Q::kPhoneOffset] >= Q::kPhoneWidth ||
        r[Q::kScriptOffset] >= Q::kScriptWidth || r[Q::kPasswordOffset] >= Q::kPasswordWidth) {
      return false;
    }
  }
  return true;
}

Detection detectFormat(std::span<const std::uint8_t> bytes, std::optional<DirectoryFormat> given) {
  // Empty input fits both lengths; it has no closing record but passes the Qmodem check, so it is
  // taken as Qmodem whatever `given` says.
  const bool qmodemLength = bytes.size() % QmodemEntry::kSize == 0;
  const bool pmcommLength = bytes.size() % PmcommEntry::kSize == 0;
  if (qmodemLength != pmcommLength) return qmodemLength ? Detection::kQmodem : Detection::kPmcomm;
  const bool pmcomm = looksLikePmcomm(bytes);
  const bool qmodem = looksLikeQmodem(bytes);
  if (pmcomm != qmodem) return qmodem ? Detection::kQmodem : Detection::kPmcomm;
  if (given) return *given == DirectoryFormat::kQmodem ? Detection::kQmodem : Detection::kPmcomm;
  // Both checks agree here, so one of them stands for both.
  return pmcomm ? Detection::kAmbiguous : Detection::kNeither;
}

}  // namespace dirvex
