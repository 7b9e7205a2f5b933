// The four PMcomm fields that are derived from Qmodem values by fixed rules
// rather than copied. The rules are pure and cannot fail.
#ifndef DIRVEX_DIRECTORY_CONVERSION_RULES_H_
#define DIRVEX_DIRECTORY_CONVERSION_RULES_H_

#include <array>
#include <cstdint>
#include <span>

namespace dirvex {

// Day 0 of the Qmodem day numbering is this many days before 1970-01-01,
// the day of second 0 of PMcomm dates.
inline constexpr std::int32_t kQmodemEpochDay = 25566;
inline constexpr std::int32_t kSecondsPerDay = 86400;

// Returns the 5 bytes of the parity word for a Qmodem parity letter:
// N NONE, E EVEN, O ODD, M MARK, S SPAC; any other byte (lower case
// included) NONE. Each word is NUL-terminated.
std::array<std::uint8_t, 5> convertParity(std::uint8_t parityLetter) noexcept;

// Returns the 13 bytes of the PMcomm script name for the 13-byte Qmodem
// script field. Left blank (13 NULs) when `translateScripts` is false or the
// field's length byte is 0; otherwise the name up to and including its first
// period, followed by "CMD" ("CMD" alone without a period), cut to 12 bytes.
std::array<std::uint8_t, 13> convertScriptName(std::span<const std::uint8_t> qmodemScript,
                                               bool translateScripts);

// Returns the date in seconds for a Qmodem day number: 0 before day 29200,
// otherwise (days - 25566) * 86400, of which the low 32 bits are kept.
std::int32_t convertDate(std::int32_t dateDays) noexcept;

// Returns the PMcomm protocol code for a Qmodem protocol letter: X 1, R 1,
// C 2, O 3, Y 4, G 5, B 150, K 222, Z 231, A 711; any other byte 1.
std::int16_t convertProtocol(std::uint8_t protocolLetter) noexcept;

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_CONVERSION_RULES_H_
