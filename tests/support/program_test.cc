#include "support/program_test.h"

#include <cstring>

#include "directory/pmcomm_entry.h"

namespace dirvex::testing {

std::string pmcommRecord(const QmodemRecord& record, bool translateScripts) {
  QmodemEntry entry;
  std::memcpy(entry.bytes.data(), record.bytes().data(), QmodemEntry::kSize);
  PmcommEntry p = buildPmcommEntry(entry, translateScripts);
  return std::string(p.bytes.begin(), p.bytes.end());
}

std::string closingRecord() { return std::string(122, '\0'); }

std::string summary(int processed, int converted, int entries) {
  return std::to_string(processed) + " entries processed; " + std::to_string(converted) +
         " entries converted!\r\n"
         "PMcomm file now has " +
         std::to_string(entries) +
         " entries.\r\n"
         "\r\n"
         "Thank you for using Dirvex: your dialing directory\r\n"
         "is ready for PMcomm.\r\n"
         "If this program saved you hours of tedium while\r\n"
         "making the switch to OS/2, consider the author in\r\n"
         "your will, when your tax refund arrives, etc.\r\n"
         "\r\n"
         "Questions and reports are welcome at the Dirvex project.\r\n";
}

}  // namespace dirvex::testing
