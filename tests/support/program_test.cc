/*
 * Builds the text expected at the end of a completed run, for exact comparison with the program's
 * output.
 */
#include "support/program_test.h"

namespace dirvex::testing {

// The three counts are independent: summary(3, 2, 7) reports 3 processed, 2 converted and 7 in the
// file, which may include records that were there before.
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
