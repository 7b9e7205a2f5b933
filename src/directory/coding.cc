/*
 * Turns stored bytes into integers and texts and back, keeping no state between calls. The integer
 * functions take a bare pointer, so the caller must guarantee two or four bytes there, while the
 * field functions take spans and stay within their width. Readers gather the bits unsigned and
 * make them signed last; writers go the other way.
 */
#include "directory/coding.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace dirvex {

std::int16_t getInt16(const std::uint8_t* p) noexcept {
  // Bytes FE FF give 0xFFFE, which becomes -2.
  auto bits = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  return static_cast<std::int16_t>(bits);  // modular conversion (C++20)
}

std::int32_t getInt32(const std::uint8_t* p) noexcept {
  std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                       (static_cast<std::uint32_t>(p[2]) << 16) |
                       (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(bits);
}

void putInt16(std::uint8_t* p, std::int16_t value) noexcept {
  auto bits = static_cast<std::uint16_t>(value);
  p[0] = static_cast<std::uint8_t>(bits & 0xFF);
  p[1] = static_cast<std::uint8_t>(bits >> 8);
}

void putInt32(std::uint8_t* p, std::int32_t value) noexcept {
  auto bits = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(bits & 0xFF);
  p[1] = static_cast<std::uint8_t>((bits >> 8) & 0xFF);
  p[2] = static_cast<std::uint8_t>((bits >> 16) & 0xFF);
  p[3] = static_cast<std::uint8_t>(bits >> 24);
}

std::string decodeLengthPrefixed(std::span<const std::uint8_t> field) {
  if (field.empty()) return {};
  // A length byte of 200 in a 28-byte field yields 27 bytes, so a damaged prefix cannot read past
  // the field.
  std::size_t length = std::min<std::size_t>(field[0], field.size() - 1);
  return std::string(reinterpret_cast<const char*>(field.data() + 1), length);
}

std::size_t encodeFixedField(std::string_view text, std::span<std::uint8_t> out) noexcept {
  if (out.empty()) return 0;
  std::size_t length = std::min(text.size(), out.size() - 1);
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (length > 0) std::memcpy(out.data(), text.data(), length);
  std::memset(out.data() + length, 0, out.size() - length);
  return length;
}

std::string decodeFixedField(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::string(field.begin(), end);
}

std::string numberText(std::int32_t value) {
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace dirvex
