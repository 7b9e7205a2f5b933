// The example directory: the generator makes it anew byte for byte, and it
// converts to the records checked by hand.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/program_test.h"

namespace dirvex::testing {
namespace {

using namespace std::string_literals;

class Example : public ProgramTest {};

// A change to the generator's output fails here until examples/QMODEM.FON is replaced to match,
// byte for byte.
TEST_F(Example, TheGeneratorMakesTheCommittedFile) {
  const std::string command = std::string(DIRVEX_EXAMPLE_GENERATOR) + " " + dir.path("QMODEM.FON");
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream committed(std::string(DIRVEX_SOURCE_DIR) + "/examples/QMODEM.FON",
                          std::ios::binary);
  ASSERT_TRUE(committed);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(committed)),
                          std::istreambuf_iterator<char>());
  EXPECT_EQ(file("QMODEM.FON"), bytes);
}

// The keys y, t and o ask for the password list, translated script names and overwriting, so one
// run covers both written files.
TEST_F(Example, ConvertsToTheRecordsCheckedByHand) {
  std::ifstream committed(std::string(DIRVEX_SOURCE_DIR) + "/examples/QMODEM.FON",
                          std::ios::binary);
  writeQmodem(
      std::string((std::istreambuf_iterator<char>(committed)), std::istreambuf_iterator<char>()));
  dir.write("QMODEM.1", "");  // the first entry's companion file
  RunResult r = run(answers("yto"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.output.find("6 entries processed; 5 entries converted!\r\n"
                          "PMcomm file now has 5 entries.\r\n"),
            std::string::npos);
  const std::string pm = file("PMCOMM.FON");
  // Five converted entries and the closing record; the empty entry takes up no record.
  ASSERT_EQ(pm.size(), 6u * 122);
  // The s suffix keeps the NULs that pad each field. The fields add up to 122 bytes: the script
  // name starts at 58, the protocol at 71 and the date at 77. The date is little-endian,
  // 0x2B477E00 = 726105600 seconds, or 8404 days of 86400.
  const std::string first =
      "Harbor Lights BBS\0\0\0\0"s
      "1-555-0142\0\0\0\0\0\0\0\0\0\0\0"s
      "14400\0\0"s
      "NONE\0"s
      "8\0"s
      "1\0"s
      "HARBOR.CMD\0\0\0"s
      "\xE7\x00"s
      "\x01\x00\x01\x00"s
      "\x00\x7E\x47\x2B"s
      "\x00\x00"s
      "\x00\x00"s
      "\x00\x00\x00\x00\x00\x00"s
      "\xAE\x00"s
      "\x00\x00"s +
      std::string(27, '\0');
  EXPECT_EQ(pm.substr(0, 122), first);
  // The fourth entry: 7 data bits, even parity, protocol K, script LIBRARY.
  const std::string fourth = pm.substr(3 * 122, 122);
  EXPECT_EQ(fourth.substr(0, 21), "University Library\0\0\0"s);
  // Split literals keep \0 and a following digit from being read as one octal escape. The widths
  // are 7 + 5 + 2 + 2 = 16.
  EXPECT_EQ(fourth.substr(42, 16),
            "1200\0\0\0"
            "EVEN\0"
            "7\0"
            "1\0"s);
  // LIBRARY has no period, and its translated name is CMD alone.
  EXPECT_EQ(fourth.substr(58, 13), "CMD\0\0\0\0\0\0\0\0\0\0"s);
  EXPECT_EQ(fourth.substr(71, 2), "\x01\x00"s);  // X
  EXPECT_EQ(fourth.substr(77, 4), "\0\0\0\0"s);  // no date
  EXPECT_EQ(pm.substr(5 * 122), closingRecord());
  // Names are filled with dots to 30 columns; only three of the five entries have a line.
  EXPECT_EQ(file("PASWORDS.LST"), listHeader() + "Harbor Lights BBS.............seagull" +
                                      std::string(10, ' ') +
                                      "QMODEM.1\r\n"
                                      "Midnight Express Node 2.......n0ctua\r\n"
                                      "OS/2 Support Line.............warp3\r\n");
}

}  // namespace
}  // namespace dirvex::testing
