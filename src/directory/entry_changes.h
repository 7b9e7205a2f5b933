// What building a PMcomm entry does to a Qmodem entry's values that the
// PMcomm record cannot hold as they stand. buildPmcommEntry() tells it;
// the conversion's preview prints it.
#ifndef DIRVEX_DIRECTORY_ENTRY_CHANGES_H_
#define DIRVEX_DIRECTORY_ENTRY_CHANGES_H_

#include <cstddef>
#include <cstdint>

namespace dirvex {

// One kind of change, in the order of the PMcomm record's fields.
enum class EntryChange : std::uint8_t {
  kNameCut,           // the name is longer than the 20 bytes PMcomm reads
  kPhoneCut,          // the phone number reads shorter (a NUL byte in it)
  kBaudCut,           // the rate's digits are more than the field's 6
  kParityDefault,     // a letter of no known parity: NONE
  kDataBitsCut,       // more than the field's one character
  kStopBitsCut,       // more than the field's one character
  kScriptTranslated,  // the name's extension became CMD
  kScriptCut,         // the translated name is longer than 12 bytes
  kScriptLeftBlank,   // script names are left blank: this one is lost
  kProtocolDefault,   // a letter of no known protocol: code 1
  kDateDropped,       // a day before the first that PMcomm takes: none
  kDateWrapped,       // seconds past the 32-bit range: a wrong date
};

inline constexpr std::size_t kEntryChangeKinds = 12;

// The changes of one entry. A text cut tells its length before and after,
// in bytes (a character is a byte in these files): a text PMcomm reads up
// to its first NUL byte reads as cut there.
struct EntryChanges {
  std::uint16_t kinds = 0;
  std::uint8_t nameFrom = 0, nameTo = 0;
  std::uint8_t phoneFrom = 0, phoneTo = 0;
  std::uint8_t scriptFrom = 0, scriptTo = 0;  // the translated name, the name kept

  void add(EntryChange change) { kinds = static_cast<std::uint16_t>(kinds | bit(change)); }
  bool has(EntryChange change) const { return (kinds & bit(change)) != 0; }
  bool any() const { return kinds != 0; }

 private:
  static std::uint16_t bit(EntryChange change) {
    return static_cast<std::uint16_t>(1U << static_cast<unsigned>(change));
  }
};

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_ENTRY_CHANGES_H_
