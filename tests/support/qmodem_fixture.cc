/*
 * Builds directory records as raw 118-byte strings and joins them into file contents for tests. A
 * record starts zeroed and gets plain defaults from its constructor; the chainable setters then
 * overwrite fixed offsets in place and return the record itself. They all come down to three
 * writers, for length-prefixed text, little-endian integers and single bytes, which replace bytes
 * one for one so that later offsets never shift. Setters may run in any order, except that of two
 * touching the same bytes the later wins.
 */
#include "support/qmodem_fixture.h"

#include <algorithm>

namespace dirvex::testing {

QmodemRecord::QmodemRecord(std::string_view nameText) : bytes_(118, '\0') {
  name(nameText);
  phone("555-0100");
  dataBits(8);
  stopBits(1);
  parity('N');
  protocol('Z');
  baud(2400);
}

// The default constructor has already filled in name, phone and the rest, so the whole record is
// zeroed again here.
QmodemRecord QmodemRecord::empty() {
  QmodemRecord r;
  r.bytes_.assign(118, '\0');
  return r;
}

// A field is a length byte followed by up to width - 1 characters. For example, phone("555-0100")
// puts 8 at offset 30, the characters at 31 to 38, and leaves 39 to 49 zero.
QmodemRecord& QmodemRecord::text(std::size_t offset, std::size_t width, std::string_view value) {
  // Clearing the whole field first keeps the tail of a longer earlier value, such as the default
  // name, from staying behind a shorter one.
  std::fill(bytes_.begin() + static_cast<long>(offset),
            bytes_.begin() + static_cast<long>(offset + width), '\0');
  bytes_[offset] = static_cast<char>(value.size());
  std::size_t n = std::min(value.size(), width - 1);
  bytes_.replace(offset + 1, n, value.substr(0, n));
  return *this;
}

QmodemRecord& QmodemRecord::int16(std::size_t offset, std::int16_t value) {
  bytes_.replace(offset, 2, le16(value));
  return *this;
}

QmodemRecord& QmodemRecord::int32(std::size_t offset, std::int32_t value) {
  bytes_.replace(offset, 4, le32(value));
  return *this;
}

QmodemRecord& QmodemRecord::name(std::string_view v) { return text(0, 28, v); }
// Changes the length byte alone and leaves the characters as they are. Call it after name(), which
// writes that byte again.
QmodemRecord& QmodemRecord::nameLengthByte(std::uint8_t n) { return byteAt(0, n); }
QmodemRecord& QmodemRecord::phone(std::string_view v) { return text(30, 20, v); }
QmodemRecord& QmodemRecord::dataBits(std::int16_t v) { return int16(52, v); }
QmodemRecord& QmodemRecord::stopBits(std::int16_t v) { return int16(54, v); }
QmodemRecord& QmodemRecord::parity(char c) { return byteAt(56, static_cast<std::uint8_t>(c)); }
QmodemRecord& QmodemRecord::script(std::string_view v) { return text(57, 13, v); }
QmodemRecord& QmodemRecord::dateDays(std::int32_t v) { return int32(70, v); }
QmodemRecord& QmodemRecord::carried(std::int16_t v) { return int16(79, v); }
QmodemRecord& QmodemRecord::protocol(char c) { return byteAt(85, static_cast<std::uint8_t>(c)); }
QmodemRecord& QmodemRecord::password(std::string_view v) { return text(87, 15, v); }
QmodemRecord& QmodemRecord::companion(std::int16_t v) { return int16(107, v); }
QmodemRecord& QmodemRecord::baud(std::int32_t v) { return int32(111, v); }

// The offset must be below 118, the size of the record.
QmodemRecord& QmodemRecord::byteAt(std::size_t offset, std::uint8_t value) {
  bytes_[offset] = static_cast<char>(value);
  return *this;
}

// Nothing separates the records, so three of them give 354 bytes and an empty list gives an empty
// string.
std::string qmodemFile(std::initializer_list<QmodemRecord> records) {
  std::string out;
  for (const QmodemRecord& r : records) out += r.bytes();
  return out;
}

std::string le16(std::int16_t value) {
  // Going through the unsigned type makes the shift bring in zeros for negative values too: -2
  // becomes 0xFFFE, stored as FE FF.
  auto u = static_cast<std::uint16_t>(value);
  return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

std::string le32(std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  // The lowest byte goes first: 2400 is 0x960 and gives 60 09 00 00. The braces build the string
  // from a character list, so zero bytes are kept.
  return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
          static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
}

}  // namespace dirvex::testing
