#include "directory/pmcomm_entry.h"

#include <algorithm>
#include <span>

#include "directory/coding.h"
#include "directory/conversion_rules.h"

namespace dirvex {

namespace {

std::span<std::uint8_t> fieldOf(PmcommEntry& entry, std::size_t offset, std::size_t width) {
  return std::span<std::uint8_t>(entry.bytes).subspan(offset, width);
}

std::string textOf(const PmcommEntry& entry, std::size_t offset, std::size_t width) {
  return decodeFixedField(std::span<const std::uint8_t>(entry.bytes).subspan(offset, width));
}

}  // namespace

PmcommEntry buildPmcommEntry(const QmodemEntry& q, bool translateScripts) {
  using E = PmcommEntry;
  PmcommEntry p;  // all zero: the fixed zero words and the zero tail
  encodeFixedField(q.name(), fieldOf(p, E::kNameOffset, E::kNameWidth));
  encodeFixedField(q.phoneNumber(), fieldOf(p, E::kPhoneOffset, E::kPhoneWidth));
  encodeFixedField(numberText(q.baudRate()), fieldOf(p, E::kBaudOffset, E::kBaudWidth));
  encodeFixedField(numberText(q.dataBits()), fieldOf(p, E::kDataBitsOffset, E::kDataBitsWidth));
  encodeFixedField(numberText(q.stopBits()), fieldOf(p, E::kStopBitsOffset, E::kStopBitsWidth));

  std::array<std::uint8_t, 5> parity = convertParity(q.parityLetter());
  std::copy(parity.begin(), parity.end(), p.bytes.begin() + E::kParityOffset);
  std::array<std::uint8_t, 13> script = convertScriptName(q.scriptField(), translateScripts);
  std::copy(script.begin(), script.end(), p.bytes.begin() + E::kScriptOffset);
  putInt32(&p.bytes[E::kDateOffset], convertDate(q.dateDays()));
  putInt16(&p.bytes[E::kProtocolOffset], convertProtocol(q.protocolLetter()));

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

bool hasFixedWords(const PmcommEntry& entry) noexcept {
  using E = PmcommEntry;
  return getInt16(&entry.bytes[E::kFixedWord73Offset]) == 1 &&
         getInt16(&entry.bytes[E::kFixedWord75Offset]) == 1 &&
         getInt16(&entry.bytes[E::kFixedWord91Offset]) == 174;
}

}  // namespace dirvex
