// The code page of a directory's texts: DOS programs stored them in the
// machine's code page (CP437, CP850, ...). Decoding goes through the C
// library's iconv; "raw" keeps the bytes as they stand.
#ifndef DIRVEX_SHOW_CODE_PAGE_H_
#define DIRVEX_SHOW_CODE_PAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dirvex {

class CodePage {
 public:
  // Opens the code page `name` (any name iconv knows, or "raw") for texts
  // shown in a locale whose character set is `localeCharset` (as
  // nl_langinfo(CODESET) names it). Returns nullptr when iconv knows no
  // such code page.
  static std::unique_ptr<CodePage> open(std::string_view name, std::string_view localeCharset);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;
  CodePage(CodePage&&) = delete;
  CodePage& operator=(CodePage&&) = delete;

  bool raw() const { return raw_; }

  // Appends the UTF-8 of `text`. A byte the code page cannot decode is
  // U+FFFD. Raw: bytes 0x80 to 0xFF are U+0080 to U+00FF.
  void appendUtf8(std::string& out, std::string_view text) const;

  // Appends `text` as a table shows it, in the locale's character set: a
  // character that is a control (U+0000 to U+001F, U+007F to U+009F), that
  // the locale cannot show or that the code page cannot decode as \xNN of
  // its bytes, a backslash as \\. Raw: every byte outside printable ASCII
  // as \xNN. At most `maxCells` screen cells: a longer text is cut behind a
  // whole character or escape and ends in `ellipsis` (of `ellipsisCells`
  // cells). Returns the cells appended.
  std::size_t appendShown(std::string& out, std::string_view text, std::size_t maxCells = SIZE_MAX,
                          std::string_view ellipsis = {}, std::size_t ellipsisCells = 0) const;

  // The cells `text` takes as appendShown() shows it in full.
  std::size_t cellsOf(std::string_view text) const;

  // The locale's "…" when its character set has one, else "...".
  const std::string& ellipsis() const { return ellipsis_; }

 private:
  CodePage() = default;

  // How one character shows: its bytes in the table, its cells, its UTF-8.
  struct Shown {
    std::string table;
    std::size_t cells = 0;
    std::string utf8;
  };
  // The character at the start of `text`: how many bytes it takes.
  // `shown` is set to it; `scratch` holds it when it is not looked up.
  std::size_t next(std::string_view text, const Shown*& shown, Shown& scratch) const;
  // Fills `shown` for the character of `bytes` that decodes to `utf8`
  // (empty: one the code page cannot decode).
  void show(std::string_view bytes, const std::string& utf8, Shown& shown) const;

  // The length of the run of bytes at the start of `text` that a table
  // (or UTF-8) shows as they stand; 0 for a code page of several bytes a
  // character.
  std::size_t plainRun(std::string_view text, bool utf8) const;
  void findPlainBytes();

  bool raw_ = false;
  bool singleByte_ = false;  // every byte one character: `byByte_` holds them
  std::array<Shown, 256> byByte_;
  std::array<bool, 256> plainTable_{};  // the table shows the byte as it stands
  std::array<bool, 256> plainUtf8_{};   // its UTF-8 is the byte itself
  void* decoder_ = nullptr;             // iconv_t: the code page to UTF-8
  void* encoder_ = nullptr;             // iconv_t: UTF-8 to the locale's set; null for UTF-8
  bool utf8Locale_ = false;
  bool asciiLocale_ = false;
  std::string ellipsis_ = "...";
};

}  // namespace dirvex

#endif  // DIRVEX_SHOW_CODE_PAGE_H_
