#include "terminal/locale_widths.h"

#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include <langinfo.h>
#include <locale.h>

namespace dirvex {

namespace {

// The cell widths of every character in the current LC_CTYPE locale, as
// wcwidth tells them (glibc's wchar_t holds the code point).
CellWidths widthsOfCurrentLocale() {
  std::vector<CellWidths::Range> ranges;
  for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    int w = ::wcwidth(static_cast<wchar_t>(c));
    if (w == 1) continue;
    if (w < 0) w = -1;
    if (!ranges.empty() && ranges.back().last + 1 == c && ranges.back().width == w) {
      ranges.back().last = c;
    } else {
      ranges.push_back({c, c, w});
    }
  }
  return CellWidths(std::move(ranges));
}

}  // namespace

// setlocale, not newlocale: setlocale keeps no copy of LOCPATH.
LocaleCodeset userCodeset() {
  LocaleCodeset result;
  const char* user = ::setlocale(LC_CTYPE, "");
  const char* codeset = user ? ::nl_langinfo(CODESET) : "ANSI_X3.4-1968";
  if (std::strcmp(codeset, "UTF-8") == 0) {
    result.widths = WidthSource::kUser;
  } else if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
    result.widths = WidthSource::kCUtf8;
  } else {
    result.utf8 = false;
  }
  (void)::setlocale(LC_CTYPE, "C");
  return result;
}

CellWidths widthsOf(WidthSource source) {
  CellWidths widths;
  const char* name = source == WidthSource::kUser    ? ""
                     : source == WidthSource::kCUtf8 ? "C.UTF-8"
                                                     : nullptr;
  if (name != nullptr && ::setlocale(LC_CTYPE, name) != nullptr) {
    widths = widthsOfCurrentLocale();
  }
  (void)::setlocale(LC_CTYPE, "C");
  return widths;
}

}  // namespace dirvex
