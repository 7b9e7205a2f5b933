// Writes a small Qmodem dialing directory with a handful of made-up
// entries, for trying the converter: make_example_fon [OUTPUT]
// (default examples/QMODEM.FON).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "directory/coding.h"
#include "directory/qmodem_entry.h"

namespace {

using dirvex::QmodemEntry;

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

// Stores text as a length byte followed by the characters, with no terminator: "555-0187" becomes
// the byte 8 and then eight characters. The width includes the length byte, so at most width - 1
// characters are copied. Bytes past the text are left untouched and rely on the caller having
// zeroed the record.
void putText(std::uint8_t* field, std::size_t width, std::string_view text) {
  field[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size() < width ? text.size() : width - 1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "examples/QMODEM.FON";
  // Binary mode keeps a byte of value 10 from being expanded to CR LF on Windows, which would
  // shift every later record. An existing file is truncated.
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }
  for (const Example& e : kExamples) {
    // Each pass starts from a zeroed record, so nothing carries over from the previous entry. An
    // empty name skips the filling but still writes the zeros, which keeps later entries in their
    // slots: the fourth row starts at 3 * kSize.
    std::array<std::uint8_t, QmodemEntry::kSize> r{};
    if (!e.name.empty()) {
      putText(&r[QmodemEntry::kNameOffset], QmodemEntry::kNameWidth, e.name);
      putText(&r[QmodemEntry::kPhoneOffset], QmodemEntry::kPhoneWidth, e.phone);
      dirvex::putInt16(&r[QmodemEntry::kDataBitsOffset], e.dataBits);
      dirvex::putInt16(&r[QmodemEntry::kStopBitsOffset], e.stopBits);
      r[QmodemEntry::kParityOffset] = static_cast<std::uint8_t>(e.parity);
      putText(&r[QmodemEntry::kScriptOffset], QmodemEntry::kScriptWidth, e.script);
      dirvex::putInt32(&r[QmodemEntry::kDateOffset], e.dateDays);
      r[QmodemEntry::kProtocolOffset] = static_cast<std::uint8_t>(e.protocol);
      putText(&r[QmodemEntry::kPasswordOffset], QmodemEntry::kPasswordWidth, e.password);
      dirvex::putInt16(&r[QmodemEntry::kCompanionOffset], e.companion);
      dirvex::putInt32(&r[QmodemEntry::kBaudOffset], e.baud);
    }
    // With an item size of 1, fwrite returns a byte count, so a partial record also counts as
    // failure.
    if (std::fwrite(r.data(), 1, r.size(), out) != r.size()) {
      std::perror(path);
      return 1;
    }
  }
  // Buffered data may reach the disk only here, so a full disk can first show up as a failed
  // close.
  if (std::fclose(out) != 0) {
    std::perror(path);
    return 1;
  }
  return 0;
}
