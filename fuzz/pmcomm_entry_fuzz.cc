// The record conversion (buildPmcommEntry) on any 118 bytes: exactly 122
// bytes come out, every text field ends in NUL, the fixed words hold their
// values, the record is never all zero (so never taken for a closing
// record), and the copied texts are the Qmodem texts cut to their fields.
// The changes it tells when asked leave the bytes the same and agree with
// them: a text cut exactly when PMcomm reads it shorter, a script name
// left blank exactly when there was one and names are left blank.
//
// Input: 118 bytes of a Qmodem record (shorter inputs are padded with
// zeros); bit 0 of the byte behind them chooses translated script names.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "directory/pmcomm_entry.h"
#include "fuzz_check.h"

namespace {

using dirvex::PmcommEntry;
using dirvex::QmodemEntry;
using dirvex::fuzz::check;

// The little-endian int16 at `offset`, read here byte by byte.
int word(const PmcommEntry& p, std::size_t offset) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(p.bytes[offset] | (p.bytes[offset + 1] << 8)));
}

// The text of the Qmodem field at `offset` of `width`: its length byte,
// bounded by the field, counts the bytes behind it.
std::string qmodemText(const QmodemEntry& q, std::size_t offset, std::size_t width) {
  std::size_t length = std::min<std::size_t>(q.bytes[offset], width - 1);
  return std::string(reinterpret_cast<const char*>(&q.bytes[offset + 1]), length);
}

// The field holds `text` cut to width - 1 bytes, then NULs to its end.
bool holdsCut(const PmcommEntry& p, std::size_t offset, std::size_t width,
              const std::string& text) {
  std::size_t kept = std::min(text.size(), width - 1);
  if (std::memcmp(&p.bytes[offset], text.data(), kept) != 0) return false;
  return std::all_of(p.bytes.begin() + static_cast<std::ptrdiff_t>(offset + kept),
                     p.bytes.begin() + static_cast<std::ptrdiff_t>(offset + width),
                     [](std::uint8_t b) { return b == 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QmodemEntry q;
  std::memcpy(q.bytes.data(), data, std::min(size, QmodemEntry::kSize));
  const bool translate = size > QmodemEntry::kSize && (data[QmodemEntry::kSize] & 1) != 0;
  const PmcommEntry p = dirvex::buildPmcommEntry(q, translate);

  static_assert(sizeof p.bytes == 122, "a PMcomm record is 122 bytes");
  using E = PmcommEntry;
  struct Field {
    std::size_t offset, width;
  };
  for (Field f :
       {Field{E::kNameOffset, E::kNameWidth}, Field{E::kPhoneOffset, E::kPhoneWidth},
        Field{E::kBaudOffset, E::kBaudWidth}, Field{E::kParityOffset, E::kParityWidth},
        Field{E::kDataBitsOffset, E::kDataBitsWidth}, Field{E::kStopBitsOffset, E::kStopBitsWidth},
        Field{E::kScriptOffset, E::kScriptWidth}}) {
    check(p.bytes[f.offset + f.width - 1] == 0, "every text field ends in NUL");
  }
  check(word(p, 73) == 1 && word(p, 75) == 1, "the words at 73 and 75 are 1");
  check(word(p, 81) == 0 && word(p, 85) == 0 && word(p, 87) == 0 && word(p, 89) == 0 &&
            word(p, 93) == 0,
        "the words at 81, 85, 87, 89 and 93 are 0");
  check(p.bytes[91] == 0xAE && p.bytes[92] == 0x00, "the word at 91 is 174");
  check(std::all_of(p.bytes.begin() + 95, p.bytes.end(), [](std::uint8_t b) { return b == 0; }),
        "the 27 bytes from 95 on are zero");
  check(std::any_of(p.bytes.begin(), p.bytes.end(), [](std::uint8_t b) { return b != 0; }),
        "an entry is never all zero");

  check(holdsCut(p, E::kNameOffset, E::kNameWidth, qmodemText(q, 0, 28)),
        "the name is the Qmodem name cut to 20 bytes");
  check(holdsCut(p, E::kPhoneOffset, E::kPhoneWidth, qmodemText(q, 30, 20)),
        "the phone number is the Qmodem one, never cut");
  check(p.bytes[83] == q.bytes[79] && p.bytes[84] == q.bytes[80], "the carried value is copied");
  if (!translate || q.bytes[57] == 0) {
    check(std::all_of(p.bytes.begin() + 58, p.bytes.begin() + 71,
                      [](std::uint8_t b) { return b == 0; }),
          "a script name left blank is 13 zero bytes");
  }
  const int protocol = word(p, 71);
  check(protocol == 1 || protocol == 2 || protocol == 3 || protocol == 4 || protocol == 5 ||
            protocol == 150 || protocol == 222 || protocol == 231 || protocol == 711,
        "the protocol code is one of the table's");
  dirvex::EntryChanges changes;
  const PmcommEntry told = dirvex::buildPmcommEntry(q, translate, &changes);
  check(told.bytes == p.bytes, "telling the changes leaves the bytes the same");
  auto readBack = [&](std::size_t offset, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(&p.bytes[offset]),
                       strnlen(reinterpret_cast<const char*>(&p.bytes[offset]), width));
  };
  using C = dirvex::EntryChange;
  check(changes.has(C::kNameCut) == (readBack(0, 21) != qmodemText(q, 0, 28)),
        "a name cut is told exactly when PMcomm reads it shorter");
  check(changes.has(C::kPhoneCut) == (readBack(21, 21) != qmodemText(q, 30, 20)),
        "a phone number cut is told exactly when PMcomm reads it shorter");
  check(changes.has(C::kScriptLeftBlank) == (!translate && q.bytes[57] != 0),
        "a script name left blank is told exactly when there was one");
  const std::string parity(reinterpret_cast<const char*>(&p.bytes[49]));
  check(parity == "NONE" || parity == "EVEN" || parity == "ODD" || parity == "MARK" ||
            parity == "SPAC",
        "the parity word is one of the table's");
  return 0;
}
