// The fields a listing shows, one column each, in the order the table,
// the CSV and the JSON give them; both formats share the one set.
#ifndef DIRVEX_SHOW_FIELDS_H_
#define DIRVEX_SHOW_FIELDS_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "show/directory_format.h"

namespace dirvex {

enum class Field {
  kRecord,
  kName,
  kPhone,
  kBaud,
  kData,
  kParity,
  kStop,
  kScript,
  kProtocol,
  kDate,
  kMark,  // Qmodem: a date the conversion drops or wraps
  kCarried,
  kCompanion,  // Qmodem
  kPassword,   // Qmodem: yes or no, never the password
  kBehind,     // PMcomm: a record behind the closing record
};

inline constexpr std::size_t kFieldCount = 15;

// The column header of a field; its name in --fields, and in lower case its
// JSON key.
inline constexpr std::array<std::string_view, kFieldCount> kFieldHeaders = {
    "Record",   "Name", "Phone", "Baud",    "Data",      "Parity",   "Stop",   "Script",
    "Protocol", "Date", "Mark",  "Carried", "Companion", "Password", "Behind",
};

inline std::string_view headerOf(Field field) {
  return kFieldHeaders[static_cast<std::size_t>(field)];
}

// Whether a directory of `format` has the field: Qmodem has all but
// Behind, PMcomm all but Mark, Companion and Password.
bool hasField(DirectoryFormat format, Field field);

// The columns of a table of `format` by default, every one in full: the
// fields it has, Behind left out (the table tells it by a line).
std::vector<Field> tableFields(DirectoryFormat format);

// The columns of a table of `format` that fits a terminal: Record, Name,
// Phone, Baud, Date, and Mark for Qmodem (left out of a table where no
// entry has a mark).
std::vector<Field> narrowFields(DirectoryFormat format);

// The fields a --fields LIST names: headers separated by commas, case
// ignored, "all" for every field; nullopt when a name is none of them or
// the list names nothing.
std::optional<std::vector<Field>> fieldsNamed(std::string_view list);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_FIELDS_H_
