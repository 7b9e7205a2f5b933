/*
 * Turns arbitrary bytes into a JSON string, one UTF-8 sequence at a time: utf8SequenceAt()
 * measures and decodes, and appendJsonString() copies, escapes or replaces what it found.
 */
#include "show/json_string.h"

#include <cstddef>
#include <cstdint>

namespace dirvex {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Four digits hold 16 bits, enough here: the highest code point passed in is U+2029.
void appendUnicodeEscape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[6] = {
      '\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
  out.append(escape, sizeof escape);
}

}  // namespace

std::size_t utf8SequenceAt(std::string_view text, char32_t& c) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they are no lead bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // The minimum catches overlong forms that a valid lead byte lets through: E0 80 AF decodes to
  // 0x2F, below 0x800. On failure `c` may hold a partial value.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = 0;
    const std::size_t length = utf8SequenceAt(utf8.substr(i), c);
    if (length == 0) {
      out += kReplacement;
      // Moves on by one byte only, so that a good character behind a broken start survives: C3 41
      // gives U+FFFD and "A".
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      appendUnicodeEscape(out, c);
    } else {
      out.append(utf8, i, length);
    }
    i += length;
  }
  out += '"';
}

}  // namespace dirvex
