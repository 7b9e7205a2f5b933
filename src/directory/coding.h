// Byte encodings shared by the two directory formats: little-endian
// integers, length-prefixed texts, NUL-terminated fixed fields and the
// decimal text of numbers. All of them work on bytes, whatever the host's
// byte order.
#ifndef DIRVEX_DIRECTORY_CODING_H_
#define DIRVEX_DIRECTORY_CODING_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dirvex {

// Reads a signed 16-bit little-endian two's-complement integer at `p`.
std::int16_t getInt16(const std::uint8_t* p) noexcept;

// Reads a signed 32-bit little-endian two's-complement integer at `p`.
std::int32_t getInt32(const std::uint8_t* p) noexcept;

// Stores `value` as a 16-bit little-endian integer at `p`.
void putInt16(std::uint8_t* p, std::int16_t value) noexcept;

// Stores `value` as a 32-bit little-endian integer at `p`.
void putInt32(std::uint8_t* p, std::int32_t value) noexcept;

// Returns the text of a length-prefixed field: byte 0 holds the length L,
// the text is the min(L, field width - 1) bytes behind it, NULs included.
std::string decodeLengthPrefixed(std::span<const std::uint8_t> field);

// Stores `text` in the fixed field `out`: the text followed by NULs, or, when
// the text does not leave room for one NUL, its first width - 1 bytes and a
// NUL. Every byte of `out` is written. Returns how many bytes of the text
// it holds.
std::size_t encodeFixedField(std::string_view text, std::span<std::uint8_t> out) noexcept;

// Returns the text of a fixed field, the inverse of encodeFixedField: the
// bytes up to the first NUL, or the whole field when it holds none.
std::string decodeFixedField(std::span<const std::uint8_t> field);

// Returns the decimal text of `value`: its digits without leading zeros,
// with "-" directly before them when negative, and no blank anywhere.
std::string numberText(std::int32_t value);

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_CODING_H_
