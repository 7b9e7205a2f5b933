#include "errors/diagnostics.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <vector>

#include <unistd.h>

namespace dirvex {

namespace {

constexpr std::string_view kPrefix = "dirvex: ";

// One character of a name: `length` bytes from `offset`, and whether the
// locale prints it. A byte of no valid character is a character of its own
// that does not print.
struct Character {
  std::size_t offset;
  std::size_t length;
  bool printable;
};

bool hasByteBeyondAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// The characters of `text` in the current LC_CTYPE locale.
std::vector<Character> charactersInLocale(std::string_view text) {
  std::vector<Character> characters;
  std::mbstate_t state{};
  std::size_t pos = 0;
  while (pos < text.size()) {
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, text.data() + pos, text.size() - pos, &state);
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      // A NUL, a byte of no character, or the start of one cut off.
      characters.push_back({pos, 1, false});
      state = std::mbstate_t{};
      ++pos;
      continue;
    }
    characters.push_back({pos, n, std::iswprint(static_cast<wint_t>(wide)) != 0});
    pos += n;
  }
  return characters;
}

// The characters of `text` in the user's locale. A text of ASCII bytes
// is the same in every locale this program may run in: one character a
// byte, printable from 0x20 to 0x7E.
std::vector<Character> characters(std::string_view text) {
  if (hasByteBeyondAscii(text)) {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    // setlocale fails for a locale that is not installed: the C locale's
    // classes stay in force then.
    (void)std::setlocale(LC_CTYPE, "");
    std::vector<Character> result = charactersInLocale(text);
    (void)std::setlocale(LC_CTYPE, saved.c_str());
    return result;
  }
  std::vector<Character> result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    result.push_back({i, 1, byte >= 0x20 && byte < 0x7F});
  }
  return result;
}

bool isOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True when the name's character `c` (a printable one) at `index` keeps a
// shell from reading the name as it stands.
bool needsQuotes(std::string_view c, std::size_t index) {
  if (c.size() != 1) return false;
  if (isOneOf(c[0], " !\"$&'()*;<=>?[\\^`|")) return true;
  return index == 0 && isOneOf(c[0], "#~");
}

// True when the printable character `c` at `index` may stand in double
// quotes as it is.
bool fitsDoubleQuotes(std::string_view c, std::size_t index) {
  if (c.size() != 1) return true;
  if (isAsciiAlnum(c[0]) || isOneOf(c[0], " %+,-./:@]_")) return true;
  return index == 0 && isOneOf(c[0], "#~");
}

void appendEscape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default: {
      char octal[5];  // a backslash, three digits, NUL
      (void)std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
      out += octal;
    }
  }
}

std::string quoted(std::string_view name, bool always) {
  if (name.empty()) return "''";
  const std::vector<Character> chars = characters(name);
  auto text = [&name](const Character& c) { return name.substr(c.offset, c.length); };

  bool quotes = always || name == "{" || name == "}";
  bool singleQuote = false;
  bool doubleQuotes = true;  // the name may stand in double quotes
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const Character& c = chars[i];
    if (text(c) == "'") {
      singleQuote = true;
      quotes = true;
      continue;
    }
    if (!c.printable || needsQuotes(text(c), i)) quotes = true;
    if (!c.printable || !fitsDoubleQuotes(text(c), i)) doubleQuotes = false;
  }
  if (!quotes) return std::string(name);
  if (singleQuote && doubleQuotes) {
    std::string out = "\"";
    out += name;
    out += '"';
    return out;
  }

  // In single quotes; each run of bytes that do not print goes in $'...'
  // between two single-quoted parts.
  std::string out = "'";
  bool escaping = false;
  for (const Character& c : chars) {
    if (text(c) == "'") {
      out += "'\\''";
      escaping = false;
    } else if (c.printable) {
      if (escaping) out += "''";
      escaping = false;
      out += text(c);
    } else {
      if (!escaping) out += "'$'";
      escaping = true;
      for (const char byte : text(c)) appendEscape(out, static_cast<unsigned char>(byte));
    }
  }
  out += '\'';
  return out;
}

}  // namespace

std::string quotedName(std::string_view name) { return quoted(name, false); }

std::string quotedWord(std::string_view word) { return quoted(word, true); }

std::string diagnosticLine(std::string_view text) {
  std::string line(kPrefix);
  line += text;
  line += '\n';
  return line;
}

std::string diagnosticLine(std::string_view name, std::string_view reason) {
  std::string text = quotedName(name);
  text += ": ";
  text += reason;
  return diagnosticLine(text);
}

void writeDiagnostic(std::string_view line) noexcept {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void tell(std::string_view text) noexcept {
  try {
    writeDiagnostic(diagnosticLine(text));
  } catch (...) {
    // No memory for the line: its parts, one after the other.
    writeDiagnostic(kPrefix);
    writeDiagnostic(text);
    writeDiagnostic("\n");
  }
}

void tell(std::string_view name, std::string_view reason) noexcept {
  try {
    writeDiagnostic(diagnosticLine(name, reason));
  } catch (...) {
    // No memory to quote the name: the reason alone, no byte of the name.
    writeDiagnostic(kPrefix);
    writeDiagnostic(reason);
    writeDiagnostic("\n");
  }
}

void programFault(const char* what) noexcept {
  try {
    tell(std::string("internal fault: ") + what);
  } catch (...) {
    tell("internal fault");  // no memory for the text
  }
  std::abort();
}

}  // namespace dirvex
