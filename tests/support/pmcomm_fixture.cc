/*
 * Builds the expected record as one 122-byte string that starts as all NULs. The constructor fills
 * in the defaults through the same setters that tests call afterwards. Those setters overwrite a
 * fixed range in place and return the object, so calls can be chained and a later call wins.
 * Replacements keep the length, so offsets stay valid.
 */
#include "support/pmcomm_fixture.h"

#include <stdexcept>

#include "support/qmodem_fixture.h"

namespace dirvex::testing {

PmcommRecord::PmcommRecord(std::string_view nameText) : bytes_(122, '\0') {
  name(nameText);
  phone("555-0100");
  baud("2400");
  parity("NONE");
  dataBits("8");
  stopBits("1");
  bytes_.replace(71, 6, std::string("\xE7\x00\x01\x00\x01\x00", 6));  // 231, 1, 1
  bytes_.replace(91, 2, std::string("\xAE\x00", 2));                  // 174
}

PmcommRecord& PmcommRecord::text(std::size_t offset, std::size_t width, std::string_view value) {
  // A text of exactly the field's width is refused too: the 5-byte parity field takes "NONE" but
  // not a five-letter word.
  if (value.size() >= width) throw std::length_error("no room for the NUL: " + std::string(value));
  // Padding clears what a longer earlier value left: "2400" in 7 bytes is followed by three NULs.
  bytes_.replace(offset, width, std::string(value) + std::string(width - value.size(), '\0'));
  return *this;
}

PmcommRecord& PmcommRecord::name(std::string_view v) { return text(0, 21, v); }
PmcommRecord& PmcommRecord::phone(std::string_view v) { return text(21, 21, v); }
PmcommRecord& PmcommRecord::baud(std::string_view v) { return text(42, 7, v); }
PmcommRecord& PmcommRecord::parity(std::string_view v) { return text(49, 5, v); }
PmcommRecord& PmcommRecord::dataBits(std::string_view v) { return text(54, 2, v); }
PmcommRecord& PmcommRecord::stopBits(std::string_view v) { return text(56, 2, v); }
PmcommRecord& PmcommRecord::script(std::string_view v) { return text(58, 13, v); }

PmcommRecord& PmcommRecord::protocol(std::int16_t code) {
  bytes_.replace(71, 2, le16(code));
  return *this;
}

PmcommRecord& PmcommRecord::dateSeconds(std::int32_t seconds) {
  bytes_.replace(77, 4, le32(seconds));
  return *this;
}

PmcommRecord& PmcommRecord::carried(std::int16_t value) {
  bytes_.replace(83, 2, le16(value));
  return *this;
}

std::string closingRecord() { return std::string(122, '\0'); }

}  // namespace dirvex::testing
