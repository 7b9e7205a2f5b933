// The listing of `dirvex --show` on any bytes, as either format, in every
// form: the table and the escaped CSV are valid UTF-8 without a control
// character beside their line ends, so no entry can move a terminal's
// cursor; every JSON line is valid UTF-8 with every control character of
// its strings escaped; every listing ends in a line end; the format
// detection answers on any bytes.
//
// Input: byte 0 chooses the format (bit 0), the form (bits 1 and 2: table,
// CSV, JSON), escaped CSV (bit 3), the code page (bit 4: cp437 or raw; bit
// 6: a multibyte one, UTF-8), a table cut to 40 cells (bit 5) and the
// locale's character set (bit 7: UTF-8 or ASCII); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "show/code_page.h"
#include "show/directory_format.h"
#include "show/listing.h"

namespace {

class Collect : public dirvex::LineSink {
 public:
  void put(std::string_view text) override { text_ += text; }
  std::string text_;
};

// Checks that `text` is well-formed UTF-8 whose only control characters
// are LF, and CR in front of LF where `crlf`.
void checkShowable(const std::string& text, bool crlf) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      const bool lineEnd =
          lead == '\n' || (crlf && lead == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      DIRVEX_FUZZ_CHECK(lineEnd || (lead >= 0x20 && lead != 0x7F));
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07, least = 0x10000;
    }
    DIRVEX_FUZZ_CHECK(length != 0 && i + length <= text.size());
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      DIRVEX_FUZZ_CHECK((next & 0xC0) == 0x80);
      c = (c << 6) | (next & 0x3F);
    }
    DIRVEX_FUZZ_CHECK(c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
    DIRVEX_FUZZ_CHECK(c > 0x9F);  // no C1 control
    i += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  const std::uint8_t choice = data[0];
  const auto format =
      (choice & 1) != 0 ? dirvex::DirectoryFormat::kPmcomm : dirvex::DirectoryFormat::kQmodem;
  (void)dirvex::detectFormat(file);
  (void)dirvex::detectFormat(file, format);
  (void)dirvex::meetsContentRule(file, format);

  const char* encoding = (choice & 0x40) != 0 ? "UTF-8" : (choice & 0x10) != 0 ? "raw" : "cp437";
  const char* locale = (choice & 0x80) != 0 ? "UTF-8" : "ANSI_X3.4-1968";
  const std::unique_ptr<dirvex::CodePage> page = dirvex::CodePage::open(encoding, locale);
  DIRVEX_FUZZ_CHECK(page != nullptr);
  dirvex::ListingStyle style;
  const int form = (choice >> 1) & 3;
  style.kind = form == 1   ? dirvex::ListingKind::kCsv
               : form >= 2 ? dirvex::ListingKind::kJson
                           : dirvex::ListingKind::kTable;
  style.codePage = page.get();
  style.escapeCsvTexts = (choice & 8) != 0;
  style.width = (choice & 0x20) != 0 ? 40 : 0;
  style.file = "F\x01\xFF";
  Collect out;
  if (style.kind == dirvex::ListingKind::kCsv) dirvex::writeCsvHeader(style, out);
  dirvex::writeListing(file, format, style, out);
  const std::string& text = out.text_;
  DIRVEX_FUZZ_CHECK(text.empty() || text.back() == '\n');
  DIRVEX_FUZZ_CHECK(style.kind == dirvex::ListingKind::kJson || !text.empty());
  if (style.kind == dirvex::ListingKind::kCsv && !style.escapeCsvTexts) return 0;
  checkShowable(text, style.kind == dirvex::ListingKind::kCsv);
  return 0;
}
