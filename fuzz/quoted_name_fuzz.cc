// A name quoted for a diagnostic (quotedName, quotedWord) on any bytes, in
// the C locale and in C.UTF-8 (the first byte chooses): a shell that reads
// the result gets the name back, byte for byte; no byte of the result is a
// control byte, nor, in the C locale, a byte beyond ASCII; a name left
// unquoted is the name itself, and a word is always quoted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "errors/diagnostics.h"
#include "fuzz_check.h"

namespace {

using dirvex::fuzz::check;

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// What a POSIX shell makes of the word `shown`, for the quotes the quoting
// uses: '...', "..." without $ ` \ inside, $'...' with \a \b \t \n \v \f
// \r and three octal digits, and a backslash before a byte. Nothing when
// it is no such word.
std::optional<std::string> readByShell(std::string_view shown) {
  std::string name;
  std::size_t i = 0;
  while (i < shown.size()) {
    const char c = shown[i];
    if (c == '\'') {
      const std::size_t end = shown.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      name += shown.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '"') {
      const std::size_t end = shown.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view inside = shown.substr(i + 1, end - i - 1);
      if (inside.find_first_of("$`\\") != std::string_view::npos) return std::nullopt;
      name += inside;
      i = end + 1;
    } else if (c == '$' && i + 1 < shown.size() && shown[i + 1] == '\'') {
      i += 2;
      for (;;) {
        if (i >= shown.size()) return std::nullopt;
        if (shown[i] == '\'') break;
        if (shown[i] != '\\' || i + 1 >= shown.size()) {
          name += shown[i++];
          continue;
        }
        const char e = shown[i + 1];
        const std::string_view letters = "abtnvfr";
        const std::string_view bytes = "\a\b\t\n\v\f\r";
        if (const std::size_t k = letters.find(e); k != std::string_view::npos) {
          name += bytes[k];
          i += 2;
        } else if (i + 3 < shown.size() && isOctal(shown[i + 1]) && isOctal(shown[i + 2]) &&
                   isOctal(shown[i + 3])) {
          name += static_cast<char>((shown[i + 1] - '0') * 64 + (shown[i + 2] - '0') * 8 +
                                    (shown[i + 3] - '0'));
          i += 4;
        } else {
          return std::nullopt;
        }
      }
      ++i;  // the closing quote
    } else if (c == '\\') {
      if (i + 1 >= shown.size()) return std::nullopt;
      name += shown[i + 1];
      i += 2;
    } else {
      name += c;
      ++i;
    }
  }
  return name;
}

void checkShown(std::string_view name, const std::string& shown, bool utf8) {
  check(readByShell(shown) == std::string(name), "a shell reads the name back");
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte >= 0x20 && byte != 0x7F, "no control byte reaches the terminal");
    check(utf8 || byte < 0x80, "in the C locale, ASCII only");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  ::setenv("LC_ALL", utf8 ? "C.UTF-8" : "C", 1);
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string shown = dirvex::quotedName(name);
  checkShown(name, shown, utf8);
  check(!name.empty() || shown == "''", "the empty name is ''");
  const bool quoted = shown.starts_with('\'') || shown.starts_with('"');
  check(quoted || shown == name, "a name left unquoted is the name itself");

  const std::string word = dirvex::quotedWord(name);
  checkShown(name, word, utf8);
  check(word.starts_with('\'') || word.starts_with('"'), "a word is always quoted");
  check(!quoted || word == shown, "a quoted name is quoted as a word is");
  return 0;
}
