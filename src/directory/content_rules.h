// What a file's bytes hold, told by content alone: the two rules that keep
// one directory format from being taken for the other. The conversion uses
// them to refuse a slip that would cost a directory, and the listing to
// tell the formats apart.
#ifndef DIRVEX_DIRECTORY_CONTENT_RULES_H_
#define DIRVEX_DIRECTORY_CONTENT_RULES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace dirvex {

// Returns the number of records in front of the first all-zero 122-byte
// record when `bytes` is a PMcomm directory: the file holds such a closing
// record, and every record in front of it has the fixed words of a built
// entry (1 at offsets 73 and 75, 174 at offset 91). Returns nullopt when
// it is not (no closing record, or a record in front of it lacks the
// words). A trailing partial record is ignored.
std::optional<std::size_t> pmcommEntriesBeforeClosing(std::span<const std::uint8_t> bytes);

// Returns true when `bytes` is a PMcomm directory; see above.
inline bool isPmcommDirectory(std::span<const std::uint8_t> bytes) {
  return pmcommEntriesBeforeClosing(bytes).has_value();
}

// Returns true when `bytes` holds a Qmodem directory: every whole 118-byte
// record is empty (its name's length byte is 0) or has each length byte of
// its texts at most its field's width less one (name 27, phone number 19,
// script name 12, password 14). No other field is checked; a trailing
// partial record is ignored, and a file of no whole record holds one.
bool holdsQmodemDirectory(std::span<const std::uint8_t> bytes);

// Returns the number of whole 118-byte records of `bytes` that are not
// empty (their name's length byte is not 0).
std::size_t nonEmptyQmodemRecords(std::span<const std::uint8_t> bytes);

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_CONTENT_RULES_H_
