// Qmodem directory records for tests, built byte by byte from the record
// layout, independently of the program's own decoding.
#ifndef DIRVEX_TESTS_SUPPORT_QMODEM_FIXTURE_H_
#define DIRVEX_TESTS_SUPPORT_QMODEM_FIXTURE_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dirvex::testing {

class QmodemRecord {
 public:
  // A plain, non-empty record: name, phone number, 2400 baud, 8N1, no
  // script, no date, protocol Z, no password, companion number 0.
  explicit QmodemRecord(std::string_view name = "Test BBS");

  // An all-zero record: an empty entry.
  static QmodemRecord empty();

  QmodemRecord& name(std::string_view text);
  QmodemRecord& nameLengthByte(std::uint8_t length);
  QmodemRecord& phone(std::string_view text);
  QmodemRecord& dataBits(std::int16_t value);
  QmodemRecord& stopBits(std::int16_t value);
  QmodemRecord& parity(char letter);
  QmodemRecord& script(std::string_view text);
  QmodemRecord& dateDays(std::int32_t days);
  QmodemRecord& carried(std::int16_t value);
  QmodemRecord& protocol(char letter);
  QmodemRecord& password(std::string_view text);
  QmodemRecord& companion(std::int16_t number);
  QmodemRecord& baud(std::int32_t rate);
  QmodemRecord& byteAt(std::size_t offset, std::uint8_t value);

  const std::string& bytes() const { return bytes_; }

 private:
  QmodemRecord& text(std::size_t offset, std::size_t width, std::string_view value);
  QmodemRecord& int16(std::size_t offset, std::int16_t value);
  QmodemRecord& int32(std::size_t offset, std::int32_t value);

  std::string bytes_;
};

// The bytes of a Qmodem file holding `records` back to back.
std::string qmodemFile(std::initializer_list<QmodemRecord> records);

// The bytes written as little-endian integers, for expected records.
std::string le16(std::int16_t value);
std::string le32(std::int32_t value);

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_QMODEM_FIXTURE_H_
