// The four PMcomm fields that are derived from Qmodem values by fixed rules
// rather than copied. The rules are pure and cannot fail.
#ifndef DIRVEX_DIRECTORY_CONVERSION_RULES_H_
#define DIRVEX_DIRECTORY_CONVERSION_RULES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace dirvex {

// Returns the 5 bytes of the parity word for a Qmodem parity letter:
// N NONE, E EVEN, O ODD, M MARK, S SPAC; any other byte (lower case
// included) NONE. Each word is NUL-terminated. `defaulted`, when given,
// tells whether the letter was none of the five.
std::array<std::uint8_t, 5> convertParity(std::uint8_t parityLetter,
                                          bool* defaulted = nullptr) noexcept;

// Returns the 13 bytes of the PMcomm script name for the 13-byte Qmodem
// script field. Left blank (13 NULs) when `translateScripts` is false or the
// field's length byte is 0; otherwise the name up to and including its first
// period, followed by "CMD" ("CMD" alone without a period), cut to 12 bytes.
// `how`, when given, tells what became of the name.
struct ScriptConversion {
  enum class Outcome : std::uint8_t {
    kNoName,      // the length byte is 0: nothing to keep
    kLeftBlank,   // a name, left blank
    kTranslated,  // a name, translated
  };
  Outcome outcome = Outcome::kNoName;
  std::size_t translatedLength = 0;  // before the field's cut
};
std::array<std::uint8_t, 13> convertScriptName(std::span<const std::uint8_t> qmodemScript,
                                               bool translateScripts,
                                               ScriptConversion* how = nullptr);

// The numbers of the date rule: day 0 of the Qmodem day numbering is
// kQmodemEpochDay days before 1970-01-01, the day of second 0 of PMcomm
// dates; kFirstConvertedDay is the first day converted.
inline constexpr std::int32_t kQmodemEpochDay = 25566;
inline constexpr std::int32_t kFirstConvertedDay = 29200;
inline constexpr std::int32_t kSecondsPerDay = 86400;

// Returns the date in seconds for a Qmodem day number: 0 before day 29200,
// otherwise (days - 25566) * 86400, of which the low 32 bits are kept.
// `how`, when given, tells which of these it was.
enum class DateConversion : std::uint8_t {
  kNoDate,   // day 0: nothing stored, nothing lost
  kDropped,  // another day before 29200: stored as 0
  kExact,    // the seconds of that day
  kWrapped,  // the seconds do not fit 32 bits: the low 32 bits stored
};
std::int32_t convertDate(std::int32_t dateDays, DateConversion* how = nullptr) noexcept;

// Returns the PMcomm protocol code for a Qmodem protocol letter: X 1, R 1,
// C 2, O 3, Y 4, G 5, B 150, K 222, Z 231, A 711; any other byte 1.
// `defaulted`, when given, tells whether it was another byte.
std::int16_t convertProtocol(std::uint8_t protocolLetter, bool* defaulted = nullptr) noexcept;

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_CONVERSION_RULES_H_
