// One field of a CSV row (RFC 4180), for every CSV the program writes.
#ifndef DIRVEX_SHOW_CSV_FIELD_H_
#define DIRVEX_SHOW_CSV_FIELD_H_

#include <string>
#include <string_view>

namespace dirvex {

// Appends `field` to a CSV row: as it stands, or between double quotes with
// each double quote doubled when it holds a comma, a double quote, CR or
// LF. The bytes are not looked at otherwise (the caller decides their
// encoding); the separating comma and the row's CR LF are the caller's.
void appendCsvField(std::string& out, std::string_view field);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_CSV_FIELD_H_
