// One entry of a PMcomm dialing directory: a 122-byte record, and how it is
// built from a Qmodem entry.
#ifndef DIRVEX_DIRECTORY_PMCOMM_ENTRY_H_
#define DIRVEX_DIRECTORY_PMCOMM_ENTRY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "directory/entry_changes.h"
#include "directory/qmodem_entry.h"

namespace dirvex {

// Record layout. Integers are little-endian int16 or int32 at odd offsets,
// packed; texts are NUL-terminated in fields of fixed width.
//
//   offset width  field
//        0    21  name          text
//       21    21  phoneNumber   text
//       42     7  baudRate      decimal text
//       49     5  parityWord    text
//       54     2  dataBits      decimal text
//       56     2  stopBits      decimal text
//       58    13  scriptName    text
//       71     2  protocolCode  int16
//       73     2  fixed word    int16, 1
//       75     2  fixed word    int16, 1
//       77     4  dateSeconds   int32
//       81     2  fixed word    int16, 0
//       83     2  carriedValue  int16
//       85     8  fixed words   int16 x 4: 0, 0, 0, 174 (AE 00 at 91)
//       93     2  fixed word    int16, 0
//       95    27  zero tail
//
// A record of 122 zero bytes closes the entries of a run. No entry is all
// zero, since the words at 73, 75 and 91 are not 0.
struct PmcommEntry {
  static constexpr std::size_t kSize = 122;

  static constexpr std::size_t kNameOffset = 0, kNameWidth = 21;
  static constexpr std::size_t kPhoneOffset = 21, kPhoneWidth = 21;
  static constexpr std::size_t kBaudOffset = 42, kBaudWidth = 7;
  static constexpr std::size_t kParityOffset = 49, kParityWidth = 5;
  static constexpr std::size_t kDataBitsOffset = 54, kDataBitsWidth = 2;
  static constexpr std::size_t kStopBitsOffset = 56, kStopBitsWidth = 2;
  static constexpr std::size_t kScriptOffset = 58, kScriptWidth = 13;
  static constexpr std::size_t kProtocolOffset = 71;
  static constexpr std::size_t kFixedWord73Offset = 73;
  static constexpr std::size_t kFixedWord75Offset = 75;
  static constexpr std::size_t kDateOffset = 77;
  static constexpr std::size_t kFixedWord81Offset = 81;
  static constexpr std::size_t kCarriedOffset = 83;
  static constexpr std::size_t kFixedWord85Offset = 85;
  static constexpr std::size_t kFixedWord87Offset = 87;
  static constexpr std::size_t kFixedWord89Offset = 89;
  static constexpr std::size_t kFixedWord91Offset = 91;
  static constexpr std::size_t kFixedWord93Offset = 93;
  static constexpr std::size_t kZeroTailOffset = 95, kZeroTailWidth = 27;

  std::array<std::uint8_t, kSize> bytes{};
};

// Returns the PMcomm entry for a non-empty Qmodem entry; every one of its
// 122 bytes is set. `translateScripts` decides whether the script name is
// translated to .CMD or left blank. `changes`, when given, receives every
// change the record makes to the entry's values (see EntryChanges); the
// bytes are the same either way.
PmcommEntry buildPmcommEntry(const QmodemEntry& entry, bool translateScripts,
                             EntryChanges* changes = nullptr);

// The fields of a PMcomm record as its layout gives them: each text up to
// its first NUL (the whole field when it holds none), the numeric texts as
// stored, the integers as signed values. The fixed words and the zero tail
// are not fields; see hasFixedWords().
struct PmcommFields {
  std::string name;
  std::string phoneNumber;
  std::string baudRate;
  std::string parityWord;
  std::string dataBits;
  std::string stopBits;
  std::string scriptName;
  std::int16_t protocolCode = 0;
  std::int32_t dateSeconds = 0;
  std::int16_t carriedValue = 0;
};

// Returns the fields of `entry`, the inverse of buildPmcommEntry: for any
// Qmodem entry q, the fields of buildPmcommEntry(q, t) are q's texts as cut
// to their widths, the decimal texts of its numbers, and the four converted
// values. Any 122 bytes decode; nothing is checked.
PmcommFields decodePmcommEntry(const PmcommEntry& entry);

// Returns true when all 122 bytes of `record`, a PMcomm record, are zero:
// the closing record.
bool isClosingRecord(const std::uint8_t* record) noexcept;
bool isClosingRecord(const PmcommEntry& entry) noexcept;

// Returns true when the record holds the words every built entry holds:
// 1 at offsets 73 and 75, 174 at offset 91.
bool hasFixedWords(const PmcommEntry& entry) noexcept;

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_PMCOMM_ENTRY_H_
