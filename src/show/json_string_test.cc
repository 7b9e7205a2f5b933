/*
 * Compares the JSON and CSV string writers with tables of inputs and their exact output.
 */
#include "show/json_string.h"

#include <string>

#include <gtest/gtest.h>

#include "show/csv_field.h"

namespace dirvex {
namespace {

using namespace std::string_literals;

std::string json(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// The s suffix on "\0" keeps the zero byte, which a conversion from a plain literal would lose. A
// broken sequence gives one U+FFFD for each of its bytes that fails, hence three for the
// surrogate.
TEST(JsonString, EscapesControlsAndReplacesWhatIsNotUtf8) {
  const struct {
    std::string in;
    std::string out;
  } rows[] = {
      {"Caf\xC3\xA9", "\"Caf\xC3\xA9\""},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"\n\r\t\x01\x1F\x7F"s + "\0"s, R"("\n\r\t\u0001\u001f\u007f\u0000")"},
      {"\xC2\x85 \xE2\x80\xA8", R"("\u0085 \u2028")"},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      // A stray continuation byte, a cut sequence, an overlong slash, a
      // surrogate, a byte that never starts a sequence.
      {"\x80", "\"\xEF\xBF\xBD\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& row : rows) EXPECT_EQ(json(row.in), row.out);
}

// A leading equals sign is no reason for quotes, and an empty field stays empty. A line break
// stays as it is inside the quotes.
TEST(CsvField, QuotedOnlyWhereNeeded) {
  const struct {
    std::string in;
    std::string out;
  } rows[] = {
      {"plain", "plain"},
      {"", ""},
      {"=1+2", "=1+2"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"1\r\n2", "\"1\r\n2\""},
  };
  for (const auto& row : rows) {
    std::string out;
    appendCsvField(out, row.in);
    EXPECT_EQ(out, row.out);
  }
}

}  // namespace
}  // namespace dirvex
