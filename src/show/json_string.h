// A JSON string (RFC 8259), written by hand, for every JSON the program
// writes.
#ifndef DIRVEX_SHOW_JSON_STRING_H_
#define DIRVEX_SHOW_JSON_STRING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace dirvex {

// Appends `utf8` as a JSON string, its double quotes included. The result
// is valid UTF-8 and holds no control character: `"` and `\` are escaped
// by a backslash, every control character (U+0000 to U+001F, U+007F and
// U+0080 to U+009F) as \u00XX (\n, \r, \t as such), and every byte that is
// not part of a well-formed UTF-8 sequence (a stray continuation byte, an
// overlong form, a surrogate, a cut sequence) as U+FFFD. Characters
// U+2028 and U+2029 are escaped too, so that the line stays one line for
// a JavaScript reader.
void appendJsonString(std::string& out, std::string_view utf8);

// The length of the well-formed UTF-8 sequence at the start of `text` (1
// to 4 bytes: no overlong form, no surrogate, nothing above U+10FFFF), its
// code point in `c`; 0 when there is none (or `text` is empty).
std::size_t utf8SequenceAt(std::string_view text, char32_t& c);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_JSON_STRING_H_
