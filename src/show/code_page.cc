#include "show/code_page.h"

#include <cerrno>
#include <cstdint>

#include <iconv.h>

#include "show/json_string.h"
#include "terminal/cell_width.h"

namespace dirvex {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

iconv_t handle(void* cd) { return static_cast<iconv_t>(cd); }

// What iconv_open answers for a pair it cannot convert.
bool opened(iconv_t cd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's own failure value
  return cd != reinterpret_cast<iconv_t>(-1);
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void appendEscapes(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(escape, sizeof escape);
  }
}

void appendUtf8Of(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Converts all of `in` through `cd` from its initial state; false when it
// cannot be converted whole. `incomplete` tells a cut multibyte sequence.
bool convert(iconv_t cd, std::string_view in, std::string& out, bool* incomplete = nullptr) {
  (void)::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  char buffer[64];
  // iconv's input is not const in its prototype: it reads a copy.
  std::string copy(in);
  char* from = copy.data();
  std::size_t left = copy.size();
  while (left > 0) {
    char* to = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = ::iconv(cd, &from, &left, &to, &room);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      if (incomplete != nullptr) *incomplete = errno == EINVAL;
      return false;
    }
  }
  char* to = buffer;
  std::size_t room = sizeof buffer;
  if (::iconv(cd, nullptr, nullptr, &to, &room) == static_cast<std::size_t>(-1)) return false;
  out.append(buffer, static_cast<std::size_t>(to - buffer));
  return true;
}

}  // namespace

void CodePage::findPlainBytes() {
  for (std::size_t b = 0; b < 256; ++b) {
    const Shown& shown = byByte_[b];
    const char c = static_cast<char>(b);
    plainTable_[b] = shown.table.size() == 1 && shown.table[0] == c && shown.cells == 1;
    plainUtf8_[b] = shown.utf8.size() == 1 && shown.utf8[0] == c;
  }
}

std::unique_ptr<CodePage> CodePage::open(std::string_view name, std::string_view localeCharset) {
  std::unique_ptr<CodePage> page(new CodePage);
  page->utf8Locale_ = sameName(localeCharset, "UTF-8") || sameName(localeCharset, "utf8");
  if (!page->utf8Locale_ && !sameName(localeCharset, "ANSI_X3.4-1968") &&
      !sameName(localeCharset, "ASCII") && !localeCharset.empty()) {
    const iconv_t cd = ::iconv_open(std::string(localeCharset).c_str(), "UTF-8");
    if (opened(cd)) page->encoder_ = cd;
  }
  page->asciiLocale_ = !page->utf8Locale_ && page->encoder_ == nullptr;
  if (page->utf8Locale_) {
    page->ellipsis_ = kEllipsis;
  } else if (page->encoder_ != nullptr) {
    std::string local;
    if (convert(handle(page->encoder_), kEllipsis, local)) page->ellipsis_ = local;
  }

  if (name == "raw") {
    page->raw_ = true;
    page->singleByte_ = true;
    for (std::size_t b = 0; b < 256; ++b) {
      Shown& shown = page->byByte_[b];
      const char c = static_cast<char>(b);
      if (b == '\\') {
        shown.table = "\\\\";
      } else if (b >= 0x20 && b <= 0x7E) {
        shown.table.assign(1, c);
      } else {
        appendEscapes(shown.table, std::string_view(&c, 1));
      }
      shown.cells = shown.table.size();
      appendUtf8Of(shown.utf8, static_cast<char32_t>(b));
    }
    page->findPlainBytes();
    return page;
  }
  const iconv_t cd = ::iconv_open("UTF-8", std::string(name).c_str());
  if (!opened(cd)) return nullptr;
  page->decoder_ = cd;
  // A code page whose every byte is one character, or one it cannot
  // decode, is looked up byte by byte.
  page->singleByte_ = true;
  std::string utf8;
  for (std::size_t b = 0; b < 256 && page->singleByte_; ++b) {
    const char c = static_cast<char>(b);
    bool incomplete = false;
    const bool decoded = convert(cd, std::string_view(&c, 1), utf8, &incomplete);
    if (incomplete || (decoded && utf8.empty())) {
      page->singleByte_ = false;
    } else {
      page->show(std::string_view(&c, 1), decoded ? utf8 : std::string(), page->byByte_[b]);
    }
  }
  if (page->singleByte_) page->findPlainBytes();
  return page;
}

CodePage::~CodePage() {
  if (decoder_ != nullptr) (void)::iconv_close(handle(decoder_));
  if (encoder_ != nullptr) (void)::iconv_close(handle(encoder_));
}

void CodePage::show(std::string_view bytes, const std::string& utf8, Shown& shown) const {
  shown.table.clear();
  shown.utf8.clear();
  shown.cells = 0;
  if (utf8.empty()) {
    appendEscapes(shown.table, bytes);
    shown.cells = shown.table.size();
    shown.utf8 = kReplacement;
    return;
  }
  static const CellWidths widths;
  bool escaped = false;
  std::size_t cells = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    const std::size_t length = utf8SequenceAt(utf8.substr(at), c);
    if (length == 0) {
      // Not a character (iconv takes UTF-8 beyond U+10FFFF, say).
      show(bytes, std::string(), shown);
      return;
    }
    at += length;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (asciiLocale_ && c >= 0x80)) escaped = true;
    cells += static_cast<std::size_t>(widths.of(c));
  }
  shown.utf8 = utf8;
  if (!escaped && utf8 == "\\") {
    shown.table = "\\\\";
    shown.cells = 2;
    return;
  }
  if (!escaped) {
    if (encoder_ == nullptr) {
      shown.table = utf8;
    } else if (!convert(handle(encoder_), utf8, shown.table)) {
      escaped = true;
    }
  }
  if (escaped) {
    shown.table.clear();
    appendEscapes(shown.table, bytes);
    cells = shown.table.size();
  }
  shown.cells = cells;
}

std::size_t CodePage::next(std::string_view text, const Shown*& shown, Shown& scratch) const {
  if (singleByte_) {
    shown = &byByte_[static_cast<std::uint8_t>(text[0])];
    return 1;
  }
  shown = &scratch;
  std::string utf8;
  for (std::size_t length = 1; length <= 8 && length <= text.size(); ++length) {
    bool incomplete = false;
    if (convert(handle(decoder_), text.substr(0, length), utf8, &incomplete) && !utf8.empty()) {
      show(text.substr(0, length), utf8, scratch);
      return length;
    }
    if (!incomplete) break;
  }
  show(text.substr(0, 1), std::string(), scratch);
  return 1;
}

std::size_t CodePage::plainRun(std::string_view text, bool utf8) const {
  if (!singleByte_) return 0;
  std::size_t end = 0;
  const auto& plain = utf8 ? plainUtf8_ : plainTable_;
  while (end < text.size() && plain[static_cast<std::uint8_t>(text[end])]) ++end;
  return end;
}

void CodePage::appendUtf8(std::string& out, std::string_view text) const {
  const std::size_t run = plainRun(text, true);
  out.append(text.data(), run);
  text.remove_prefix(run);
  Shown scratch;
  const Shown* shown = nullptr;
  for (std::size_t at = 0; at < text.size();) {
    at += next(text.substr(at), shown, scratch);
    out += shown->utf8;
  }
}

std::size_t CodePage::cellsOf(std::string_view text) const {
  Shown scratch;
  const Shown* shown = nullptr;
  std::size_t cells = 0;
  for (std::size_t at = 0; at < text.size();) {
    at += next(text.substr(at), shown, scratch);
    cells += shown->cells;
  }
  return cells;
}

std::size_t CodePage::appendShown(std::string& out, std::string_view text, std::size_t maxCells,
                                  std::string_view ellipsis, std::size_t ellipsisCells) const {
  if (singleByte_ && maxCells == SIZE_MAX) {
    // The listing's own path: every byte looked up, runs of plain bytes
    // appended at once.
    std::size_t cells = 0;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = at;
      while (end < text.size() && plainTable_[static_cast<std::uint8_t>(text[end])]) ++end;
      out.append(text.data() + at, end - at);
      cells += end - at;
      if (end == text.size()) break;
      const Shown& shown = byByte_[static_cast<std::uint8_t>(text[end])];
      out += shown.table;
      cells += shown.cells;
      at = end + 1;
    }
    return cells;
  }
  Shown scratch;
  const Shown* shown = nullptr;
  if (maxCells != SIZE_MAX && cellsOf(text) > maxCells) {
    const std::size_t budget = maxCells > ellipsisCells ? maxCells - ellipsisCells : 0;
    std::size_t cells = 0;
    for (std::size_t at = 0; at < text.size();) {
      at += next(text.substr(at), shown, scratch);
      if (cells + shown->cells > budget) break;
      out += shown->table;
      cells += shown->cells;
    }
    out += ellipsis;
    return cells + ellipsisCells;
  }
  std::size_t cells = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Bytes that stand for themselves go in at once.
    const std::size_t run = plainRun(text.substr(at), false);
    out.append(text.data() + at, run);
    cells += run;
    at += run;
    if (at == text.size()) break;
    at += next(text.substr(at), shown, scratch);
    out += shown->table;
    cells += shown->cells;
  }
  return cells;
}

}  // namespace dirvex
