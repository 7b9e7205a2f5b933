// UTF-8 as the terminal shows it: which bytes form one character.
#ifndef DIRVEX_TERMINAL_UTF8_H_
#define DIRVEX_TERMINAL_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dirvex {

// The length of the character that UTF-8 lead byte `lead` announces: 2 to
// 4, or 1 for an ASCII byte and for any byte that leads no character.
std::size_t utf8Length(std::uint8_t lead);

// True when `bytes` (not empty) can still begin a well-formed UTF-8
// character: a lead byte and no more continuation bytes than it announces,
// each in the range UTF-8 allows at its place.
bool utf8Prefix(std::string_view bytes);

// The length of the well-formed UTF-8 character at the start of `bytes`, or
// 0 when it does not start with one (overlong forms, surrogates and code
// points above U+10FFFF are not well-formed); `code` receives its code point.
std::size_t wellFormedUtf8(std::string_view bytes, char32_t& code);

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_UTF8_H_
