// The listing of `dirvex --show` on any bytes, as either format: the table
// and the escaped CSV hold printable ASCII only, beside their line ends,
// so no entry can move a terminal's cursor; every listing ends in a line
// end; the format detection answers on any bytes.
//
// Input: byte 0 chooses the format (bit 0), CSV (bit 1) and escaped CSV
// (bit 2); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "show/directory_format.h"
#include "show/listing.h"

namespace {

class Collect : public dirvex::LineSink {
 public:
  void put(std::string_view text) override { text_ += text; }
  std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  const auto format =
      (data[0] & 1) != 0 ? dirvex::DirectoryFormat::kPmcomm : dirvex::DirectoryFormat::kQmodem;
  (void)dirvex::detectFormat(file);
  (void)dirvex::detectFormat(file, format);
  dirvex::ListingStyle style;
  style.csv = (data[0] & 2) != 0;
  style.escapeCsvTexts = (data[0] & 4) != 0;
  Collect out;
  dirvex::writeListing(file, format, style, out);
  const std::string& text = out.text_;
  DIRVEX_FUZZ_CHECK(!text.empty() && text.back() == '\n');
  if (style.csv && !style.escapeCsvTexts) return 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool lineEnd =
        byte == '\n' || (style.csv && byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    DIRVEX_FUZZ_CHECK(lineEnd || (byte >= 0x20 && byte <= 0x7E));
  }
  return 0;
}
