// PMcomm directory records as the tests expect them, built byte by byte
// from the record layout, independently of the program's own encoder: each
// text field holds the text given and NULs behind it.
#ifndef DIRVEX_TESTS_SUPPORT_PMCOMM_FIXTURE_H_
#define DIRVEX_TESTS_SUPPORT_PMCOMM_FIXTURE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace dirvex::testing {

class PmcommRecord {
 public:
  // The record that a plain QmodemRecord of that name converts to: phone
  // 555-0100, "2400", "NONE", "8", "1", no script, protocol code 231 (Z),
  // no date, carried value 0, and the fixed words 1, 1 and 174.
  explicit PmcommRecord(std::string_view name = "Test BBS");

  // The text fields take the text as it stands in the record; a text that
  // leaves no room for the closing NUL is a mistake in the test and throws.
  PmcommRecord& name(std::string_view text);        // 21 bytes at 0
  PmcommRecord& phone(std::string_view text);       // 21 at 21
  PmcommRecord& baud(std::string_view text);        // 7 at 42
  PmcommRecord& parity(std::string_view text);      // 5 at 49
  PmcommRecord& dataBits(std::string_view text);    // 2 at 54
  PmcommRecord& stopBits(std::string_view text);    // 2 at 56
  PmcommRecord& script(std::string_view text);      // 13 at 58
  PmcommRecord& protocol(std::int16_t code);        // at 71
  PmcommRecord& dateSeconds(std::int32_t seconds);  // at 77
  PmcommRecord& carried(std::int16_t value);        // at 83

  // The record's 122 bytes.
  const std::string& bytes() const { return bytes_; }

 private:
  PmcommRecord& text(std::size_t offset, std::size_t width, std::string_view value);

  std::string bytes_;
};

// 122 zero bytes.
std::string closingRecord();

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_PMCOMM_FIXTURE_H_
