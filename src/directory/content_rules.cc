/*
 * Walks a file's bytes in whole fixed-size records and tells from them which directory format they
 * fit. The two rules are independent, so the same bytes may pass both, as a lone all-zero record
 * does. The first record that breaks a rule ends its walk.
 */
#include "directory/content_rules.h"

#include <cstring>

#include "directory/pmcomm_entry.h"
#include "directory/qmodem_entry.h"

namespace dirvex {

std::optional<std::size_t> pmcommEntriesBeforeClosing(std::span<const std::uint8_t> bytes) {
  PmcommEntry record;
  std::size_t entries = 0;
  for (std::size_t at = 0; at + PmcommEntry::kSize <= bytes.size(); at += PmcommEntry::kSize) {
    std::memcpy(record.bytes.data(), bytes.data() + at, PmcommEntry::kSize);
    // This test comes first because an all-zero record lacks the fixed words and would be refused
    // below.
    if (isClosingRecord(record)) return entries;
    if (!hasFixedWords(record)) return std::nullopt;
    ++entries;
  }
  return std::nullopt;  // no closing record
}

bool holdsQmodemDirectory(std::span<const std::uint8_t> bytes) {
  using Q = QmodemEntry;
  for (std::size_t at = 0; at + Q::kSize <= bytes.size(); at += Q::kSize) {
    const std::uint8_t* r = bytes.data() + at;
    if (isEmptyQmodemRecord(r)) continue;
    // The length byte takes one byte of the field itself, so a length equal to the width is
    // already too long.
    if (r[Q::kNameOffset] >= Q::kNameWidth || r[Q::kPhoneOffset] >= Q::kPhoneWidth ||
        r[Q::kScriptOffset] >= Q::kScriptWidth || r[Q::kPasswordOffset] >= Q::kPasswordWidth) {
      return false;
    }
  }
  return true;
}

std::size_t nonEmptyQmodemRecords(std::span<const std::uint8_t> bytes) {
  std::size_t count = 0;
  for (std::size_t at = 0; at + QmodemEntry::kSize <= bytes.size(); at += QmodemEntry::kSize) {
    if (!isEmptyQmodemRecord(bytes.data() + at)) ++count;
  }
  return count;
}

}  // namespace dirvex
