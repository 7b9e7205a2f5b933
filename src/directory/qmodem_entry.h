// One entry of a Qmodem dialing directory: a 118-byte record.
#ifndef DIRVEX_DIRECTORY_QMODEM_ENTRY_H_
#define DIRVEX_DIRECTORY_QMODEM_ENTRY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dirvex {

// Record layout. Integers are little-endian; texts are length-prefixed (the
// first byte holds the length, the text follows). Bytes not listed are not
// read.
//
//   offset width  field
//        0    28  name             text, up to 27 bytes; length 0 = empty entry
//       30    20  phoneNumber      text, up to 19 bytes
//       52     2  dataBits         int16
//       54     2  stopBits         int16
//       56     1  parityLetter     one byte
//       57    13  scriptName       text, up to 12 bytes
//       70     4  dateDays         int32, the first 4 bytes of a 9-byte date
//       79     2  carriedValue     int16, copied to the PMcomm entry
//       85     1  protocolLetter   one byte
//       87    15  password         text, up to 14 bytes
//      107     2  companionNumber  int16, names the companion file
//      111     4  baudRate         int32
struct QmodemEntry {
  static constexpr std::size_t kSize = 118;

  static constexpr std::size_t kNameOffset = 0, kNameWidth = 28;
  static constexpr std::size_t kPhoneOffset = 30, kPhoneWidth = 20;
  static constexpr std::size_t kDataBitsOffset = 52;
  static constexpr std::size_t kStopBitsOffset = 54;
  static constexpr std::size_t kParityOffset = 56;
  static constexpr std::size_t kScriptOffset = 57, kScriptWidth = 13;
  static constexpr std::size_t kDateOffset = 70;
  static constexpr std::size_t kCarriedOffset = 79;
  static constexpr std::size_t kProtocolOffset = 85;
  static constexpr std::size_t kPasswordOffset = 87, kPasswordWidth = 15;
  static constexpr std::size_t kCompanionOffset = 107;
  static constexpr std::size_t kBaudOffset = 111;

  std::array<std::uint8_t, kSize> bytes{};

  std::span<const std::uint8_t> nameField() const { return field(kNameOffset, kNameWidth); }
  std::span<const std::uint8_t> phoneField() const { return field(kPhoneOffset, kPhoneWidth); }
  std::span<const std::uint8_t> scriptField() const { return field(kScriptOffset, kScriptWidth); }
  std::span<const std::uint8_t> passwordField() const {
    return field(kPasswordOffset, kPasswordWidth);
  }

  std::string name() const;
  std::string phoneNumber() const;
  std::string password() const;
  // True when the password's length byte is not 0.
  bool hasPassword() const { return bytes[kPasswordOffset] != 0; }
  std::int16_t dataBits() const;
  std::int16_t stopBits() const;
  std::uint8_t parityLetter() const { return bytes[kParityOffset]; }
  std::int32_t dateDays() const;
  std::int16_t carriedValue() const;
  std::uint8_t protocolLetter() const { return bytes[kProtocolOffset]; }
  std::int16_t companionNumber() const;
  std::int32_t baudRate() const;

 private:
  std::span<const std::uint8_t> field(std::size_t offset, std::size_t width) const {
    return std::span<const std::uint8_t>(bytes).subspan(offset, width);
  }
};

// Returns true when the 118 bytes of `record`, a Qmodem record, are an
// entry not in use: the length byte of its name is 0.
inline bool isEmptyQmodemRecord(const std::uint8_t* record) {
  return record[QmodemEntry::kNameOffset] == 0;
}

// Returns true when the entry is not in use (see isEmptyQmodemRecord).
inline bool isEmptyEntry(const QmodemEntry& entry) {
  return isEmptyQmodemRecord(entry.bytes.data());
}

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_QMODEM_ENTRY_H_
