/*
 * Settles a file's format by its byte count first and by its content only as far as needed.
 * detectFormat() leaves the picked format to meetsContentRule(), which maps a format to its rule.
 */
#include "show/directory_format.h"

#include "directory/content_rules.h"
#include "directory/pmcomm_entry.h"
#include "directory/qmodem_entry.h"

namespace dirvex {

Detection detectFormat(std::span<const std::uint8_t> bytes, std::optional<DirectoryFormat> given) {
  if (given) return *given == DirectoryFormat::kQmodem ? Detection::kQmodem : Detection::kPmcomm;
  const bool qmodemLength = bytes.size() % QmodemEntry::kSize == 0;
  const bool pmcommLength = bytes.size() % PmcommEntry::kSize == 0;
  // 236 bytes are two Qmodem records but no whole number of PMcomm ones, so only the Qmodem rule
  // is run.
  if (qmodemLength != pmcommLength) {
    const DirectoryFormat picked =
        qmodemLength ? DirectoryFormat::kQmodem : DirectoryFormat::kPmcomm;
    if (!meetsContentRule(bytes, picked)) return Detection::kNeither;
    return qmodemLength ? Detection::kQmodem : Detection::kPmcomm;
  }
  // Both lengths fit (0 bytes, or a multiple of 7198) or neither does.
  const bool pmcomm = isPmcommDirectory(bytes);
  const bool qmodem = holdsQmodemDirectory(bytes);
  if (pmcomm != qmodem) return qmodem ? Detection::kQmodem : Detection::kPmcomm;
  return pmcomm ? Detection::kAmbiguous : Detection::kNeither;
}

bool meetsContentRule(std::span<const std::uint8_t> bytes, DirectoryFormat format) {
  return format == DirectoryFormat::kQmodem ? holdsQmodemDirectory(bytes)
                                            : isPmcommDirectory(bytes);
}

}  // namespace dirvex
