/*
 * Scans the field once for the four bytes that force quoting, so a plain one is appended whole.
 */
#include "show/csv_field.h"

namespace dirvex {

void appendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace dirvex
