#include "terminal/utf8.h"

namespace dirvex {

namespace {

// The range the second byte after UTF-8 lead byte `lead` must lie in; an
// empty range for a byte that leads no character.
void secondByteRange(std::uint8_t lead, std::uint8_t& low, std::uint8_t& high) {
  low = 0x80;
  high = 0xBF;
  if (lead == 0xE0) low = 0xA0;   // no overlong three-byte forms
  if (lead == 0xED) high = 0x9F;  // no surrogates
  if (lead == 0xF0) low = 0x90;   // no overlong four-byte forms
  if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  if (lead < 0xC2 || lead > 0xF4) low = 0xFF, high = 0;
}

}  // namespace

std::size_t utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool utf8Prefix(std::string_view bytes) {
  auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length = utf8Length(lead);
  if (length == 1 || bytes.size() > length) return false;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    std::uint8_t low = 0x80, high = 0xBF;
    if (i == 1) secondByteRange(lead, low, high);
    if (b < low || b > high) return false;
  }
  return true;
}

std::size_t wellFormedUtf8(std::string_view bytes, char32_t& code) {
  if (bytes.empty()) return 0;
  auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = utf8Length(lead);
  if (length == 1 || bytes.size() < length || !utf8Prefix(bytes.substr(0, length))) return 0;
  char32_t c = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i)
    c = (c << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
  code = c;
  return length;
}

}  // namespace dirvex
