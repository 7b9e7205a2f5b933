// Writes a small Qmodem dialing directory with a handful of made-up
// entries, for trying the converter: make_example_fon [OUTPUT]
// (default examples/QMODEM.FON).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/qmodem_fixture.h"

namespace {

using dirvex::testing::QmodemRecord;

// The rows of kExamples fill these fields by position, so reordering or inserting a field means
// changing every row to match.
struct Example {
  std::string_view name;
  std::string_view phone;
  std::int32_t baud;
  std::int16_t dataBits;
  std::int16_t stopBits;
  char parity;
  std::string_view script;
  std::int32_t dateDays;  // days counted as the Qmodem directory does
  char protocol;
  std::string_view password;
  std::int16_t companion;
};

// An empty name marks an unused slot, as Qmodem leaves them.
constexpr Example kExamples[] = {
    {"Harbor Lights BBS", "1-555-0142", 14400, 8, 1, 'N', "HARBOR.SCR", 33970, 'Z', "seagull", 1},
    {"The Copper Wire", "555-0187", 9600, 8, 1, 'N', "", 33801, 'Y', "", 2},
    {"", "", 0, 0, 0, 0, "", 0, 0, "", 0},
    {"Midnight Express Node 2", "1-555-0111", 2400, 7, 1, 'E', "LOGIN.SCR", 33655, 'K', "n0ctua",
     3},
    {"University Library", "555-0123", 1200, 7, 1, 'E', "LIBRARY", 0, 'X', "", 4},
    {"OS/2 Support Line", "1-555-0199", 19200, 8, 1, 'N', "", 34002, 'A', "warp3", 5},
};

// The record of an example, from the encoder the tests use.
QmodemRecord recordOf(const Example& e) {
  if (e.name.empty()) return QmodemRecord::empty();
  return QmodemRecord(e.name)
      .phone(e.phone)
      .dataBits(e.dataBits)
      .stopBits(e.stopBits)
      .parity(e.parity)
      .script(e.script)
      .dateDays(e.dateDays)
      .protocol(e.protocol)
      .password(e.password)
      .companion(e.companion)
      .baud(e.baud);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "examples/QMODEM.FON";
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }
  for (const Example& e : kExamples) {
    const std::string r = recordOf(e).bytes();
    if (std::fwrite(r.data(), 1, r.size(), out) != r.size()) {
      std::perror(path);
      return 1;
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(path);
    return 1;
  }
  return 0;
}
