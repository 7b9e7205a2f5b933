// How the user's locale says the terminal shows reply bytes: whether it
// speaks UTF-8, and the cell width of every character. The program itself
// runs in the C locale; the user's is looked at and put back at once.
#ifndef DIRVEX_TERMINAL_LOCALE_WIDTHS_H_
#define DIRVEX_TERMINAL_LOCALE_WIDTHS_H_

#include "terminal/cell_width.h"

namespace dirvex {

// The locale whose cell widths the terminal shows: the user's (a UTF-8
// locale), C.UTF-8 (the C locale, taken as UTF-8), or none (an 8-bit
// codeset, one cell a byte).
enum class WidthSource { kUser, kCUtf8, kNone };

struct LocaleCodeset {
  bool utf8 = true;  // reply bytes show as UTF-8 characters
  WidthSource widths = WidthSource::kNone;
};

// The codeset of the user's LC_CTYPE locale, as the terminal shows it. The
// C locale says nothing about the terminal, and terminals today speak
// UTF-8 by default: it gets UTF-8 with the widths of C.UTF-8.
LocaleCodeset userCodeset();

// The cell widths that `source` gives; the built-in table when it gives
// none. Reading every character's width takes a few milliseconds, so the
// console does it only once a reply holds a character beyond ASCII.
CellWidths widthsOf(WidthSource source);

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_LOCALE_WIDTHS_H_
