#include "directory/pmcomm_entry.h"

#include <algorithm>
#include <span>

#include "directory/coding.h"
#include "directory/conversion_rules.h"

namespace dirvex {

namespace {

// The span points into `entry`, so writing through it changes the record, and it must not outlive
// it. subspan requires offset + width to stay within the 122 bytes.
std::span<std::uint8_t> fieldOf(PmcommEntry& entry, std::size_t offset, std::size_t width) {
  return std::span<std::uint8_t>(entry.bytes).subspan(offset, width);
}

std::string textOf(const PmcommEntry& entry, std::size_t offset, std::size_t width) {
  return decodeFixedField(std::span<const std::uint8_t>(entry.bytes).subspan(offset, width));
}

}  // namespace

PmcommEntry buildPmcommEntry(const QmodemEntry& q, bool translateScripts, EntryChanges* changes) {
  using E = PmcommEntry;
  PmcommEntry p;  // all zero: the fixed zero words and the zero tail
  if (changes) *changes = {};
  // A text, and when asked, whether PMcomm reads it back shorter: it reads
  // up to the field's first NUL.
  auto text = [&](std::string_view value, std::size_t offset, std::size_t width, EntryChange cut,
                  std::uint8_t EntryChanges::*from, std::uint8_t EntryChanges::*to) {
    const std::span<std::uint8_t> field = fieldOf(p, offset, width);
    const auto held = static_cast<std::ptrdiff_t>(encodeFixedField(value, field));
    if (!changes) return;
    const auto read =
        static_cast<std::size_t>(std::find(field.begin(), field.begin() + held, 0) - field.begin());
    if (read == value.size()) return;
    changes->add(cut);
    changes->*from = static_cast<std::uint8_t>(value.size());
    changes->*to = static_cast<std::uint8_t>(read);
  };
  // A number, and whether its digits did not all fit.
  auto number = [&](std::int32_t value, std::size_t offset, std::size_t width, EntryChange cut) {
    const std::string digits = numberText(value);
    const std::size_t held = encodeFixedField(digits, fieldOf(p, offset, width));
    if (changes && held < digits.size()) changes->add(cut);
  };
  text(q.name(), E::kNameOffset, E::kNameWidth, EntryChange::kNameCut, &EntryChanges::nameFrom,
       &EntryChanges::nameTo);
  text(q.phoneNumber(), E::kPhoneOffset, E::kPhoneWidth, EntryChange::kPhoneCut,
       &EntryChanges::phoneFrom, &EntryChanges::phoneTo);
  number(q.baudRate(), E::kBaudOffset, E::kBaudWidth, EntryChange::kBaudCut);
  number(q.dataBits(), E::kDataBitsOffset, E::kDataBitsWidth, EntryChange::kDataBitsCut);
  number(q.stopBits(), E::kStopBitsOffset, E::kStopBitsWidth, EntryChange::kStopBitsCut);

  bool defaulted = false;
  std::array<std::uint8_t, 5> parity = convertParity(q.parityLetter(), &defaulted);
  std::copy(parity.begin(), parity.end(), p.bytes.begin() + E::kParityOffset);
  if (changes && defaulted) changes->add(EntryChange::kParityDefault);

  ScriptConversion how;
  std::array<std::uint8_t, 13> script =
      convertScriptName(q.scriptField(), translateScripts, changes ? &how : nullptr);
  std::copy(script.begin(), script.end(), p.bytes.begin() + E::kScriptOffset);
  if (changes && how.outcome == ScriptConversion::Outcome::kLeftBlank) {
    changes->add(EntryChange::kScriptLeftBlank);
  } else if (changes && how.outcome == ScriptConversion::Outcome::kTranslated) {
    const std::string kept = textOf(p, E::kScriptOffset, E::kScriptWidth);
    if (kept != decodeLengthPrefixed(q.scriptField())) {
      changes->add(EntryChange::kScriptTranslated);
    }
    if (kept.size() < how.translatedLength) {
      changes->add(EntryChange::kScriptCut);
      changes->scriptFrom = static_cast<std::uint8_t>(how.translatedLength);
      changes->scriptTo = static_cast<std::uint8_t>(kept.size());
    }
  }

  DateConversion date = DateConversion::kNoDate;
  putInt32(&p.bytes[E::kDateOffset], convertDate(q.dateDays(), changes ? &date : nullptr));
  if (changes && date == DateConversion::kDropped) changes->add(EntryChange::kDateDropped);
  if (changes && date == DateConversion::kWrapped) changes->add(EntryChange::kDateWrapped);
  putInt16(&p.bytes[E::kProtocolOffset], convertProtocol(q.protocolLetter(), &defaulted));
  if (changes && defaulted) changes->add(EntryChange::kProtocolDefault);

  putInt16(&p.bytes[E::kFixedWord73Offset], 1);
  putInt16(&p.bytes[E::kFixedWord75Offset], 1);
  putInt16(&p.bytes[E::kFixedWord81Offset], 0);
  putInt16(&p.bytes[E::kCarriedOffset], q.carriedValue());
  putInt16(&p.bytes[E::kFixedWord85Offset], 0);
  putInt16(&p.bytes[E::kFixedWord87Offset], 0);
  putInt16(&p.bytes[E::kFixedWord89Offset], 0);
  putInt16(&p.bytes[E::kFixedWord91Offset], 174);
  putInt16(&p.bytes[E::kFixedWord93Offset], 0);
  return p;
}

PmcommFields decodePmcommEntry(const PmcommEntry& p) {
  using E = PmcommEntry;
  PmcommFields f;
  f.name = textOf(p, E::kNameOffset, E::kNameWidth);
  f.phoneNumber = textOf(p, E::kPhoneOffset, E::kPhoneWidth);
  f.baudRate = textOf(p, E::kBaudOffset, E::kBaudWidth);
  f.parityWord = textOf(p, E::kParityOffset, E::kParityWidth);
  f.dataBits = textOf(p, E::kDataBitsOffset, E::kDataBitsWidth);
  f.stopBits = textOf(p, E::kStopBitsOffset, E::kStopBitsWidth);
  f.scriptName = textOf(p, E::kScriptOffset, E::kScriptWidth);
  f.protocolCode = getInt16(&p.bytes[E::kProtocolOffset]);
  f.dateSeconds = getInt32(&p.bytes[E::kDateOffset]);
  f.carriedValue = getInt16(&p.bytes[E::kCarriedOffset]);
  return f;
}

bool isClosingRecord(const std::uint8_t* record) noexcept {
  return std::all_of(record, record + PmcommEntry::kSize, [](std::uint8_t b) { return b == 0; });
}

bool isClosingRecord(const PmcommEntry& entry) noexcept {
  return isClosingRecord(entry.bytes.data());
}

// Compares the nonzero fixed words alone, so other values at 81, 85 to 89 or 93 do not matter. An
// all-zero record fails at the first comparison.
bool hasFixedWords(const PmcommEntry& entry) noexcept {
  using E = PmcommEntry;
  return getInt16(&entry.bytes[E::kFixedWord73Offset]) == 1 &&
         getInt16(&entry.bytes[E::kFixedWord75Offset]) == 1 &&
         getInt16(&entry.bytes[E::kFixedWord91Offset]) == 174;
}

}  // namespace dirvex
