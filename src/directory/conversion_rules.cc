#include "directory/conversion_rules.h"

#include <limits>
#include <string>

#include "directory/coding.h"

namespace dirvex {

namespace {

struct ParityRow {
  char letter;
  const char* word;
};

// Tried in this order; the first equal letter gives the word.
constexpr ParityRow kParityTable[] = {
    {'N', "NONE"}, {'E', "EVEN"}, {'O', "ODD"}, {'M', "MARK"}, {'S', "SPAC"},
};

struct ProtocolRow {
  char letter;
  std::int16_t code;
};

// Letters match exactly, without case folding: 'z' is not found and gets the fallback 1 rather
// than 231.
constexpr ProtocolRow kProtocolTable[] = {
    {'X', 1}, {'R', 1},   {'C', 2},   {'O', 3},   {'Y', 4},
    {'G', 5}, {'B', 150}, {'K', 222}, {'Z', 231}, {'A', 711},
};

}  // namespace

std::array<std::uint8_t, 5> convertParity(std::uint8_t parityLetter, bool* defaulted) noexcept {
  const char* word = nullptr;
  for (const ParityRow& row : kParityTable) {
    if (static_cast<std::uint8_t>(row.letter) == parityLetter) {
      word = row.word;
      break;
    }
  }
  if (defaulted) *defaulted = word == nullptr;
  if (word == nullptr) word = "NONE";
  std::array<std::uint8_t, 5> out{};
  encodeFixedField(word, out);
  return out;
}

std::array<std::uint8_t, 13> convertScriptName(std::span<const std::uint8_t> qmodemScript,
                                               bool translateScripts, ScriptConversion* how) {
  using Outcome = ScriptConversion::Outcome;
  std::array<std::uint8_t, 13> out{};
  const bool named = !qmodemScript.empty() && qmodemScript[0] != 0;
  if (how) *how = {named ? Outcome::kLeftBlank : Outcome::kNoName, 0};
  if (!translateScripts || !named) return out;
  std::string name = decodeLengthPrefixed(qmodemScript);
  std::string::size_type period = name.find('.');
  std::string translated =
      (period == std::string::npos ? std::string() : name.substr(0, period + 1)) + "CMD";
  encodeFixedField(translated, out);
  if (how) *how = {Outcome::kTranslated, translated.size()};
  return out;
}

std::int32_t convertDate(std::int32_t dateDays, DateConversion* how) noexcept {
  if (dateDays < kFirstConvertedDay) {
    if (how) *how = dateDays == 0 ? DateConversion::kNoDate : DateConversion::kDropped;
    return 0;
  }
  if (how) {
    const std::int64_t exact =
        (std::int64_t{dateDays} - kQmodemEpochDay) * std::int64_t{kSecondsPerDay};
    *how = exact > std::numeric_limits<std::int32_t>::max() ? DateConversion::kWrapped
                                                            : DateConversion::kExact;
  }
  // dateDays - 25566 cannot overflow here; the product is taken modulo 2^32
  // in unsigned arithmetic and converted back, as two's complement keeps it.
  auto days = static_cast<std::uint32_t>(dateDays - kQmodemEpochDay);
  return static_cast<std::int32_t>(days * static_cast<std::uint32_t>(kSecondsPerDay));
}

std::int16_t convertProtocol(std::uint8_t protocolLetter, bool* defaulted) noexcept {
  if (defaulted) *defaulted = false;
  for (const ProtocolRow& row : kProtocolTable) {
    if (static_cast<std::uint8_t>(row.letter) == protocolLetter) return row.code;
  }
  if (defaulted) *defaulted = true;
  return 1;
}

}  // namespace dirvex
