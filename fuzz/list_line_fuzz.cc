// The password list line (passwordListLine) for any entry, any companion
// name and either probe answer: an entry is listed exactly when it has a
// password length byte or a found companion file; a line is the name, the
// leader and the password, ends in CR LF, and a found companion file's name
// starts at column 48, on the same line while the text ends before column
// 48 and on a new one after 47 blanks otherwise. Columns are the list's own
// (listColumnAfter), whose rule is checked byte by byte on every prefix of
// the line: an empty text is at column 0, a byte of 32 and
// above moves one column on, a CR goes back to 0, any other byte stays.
//
// Input: 118 bytes of a Qmodem record (padded with zeros), one byte whose
// bit 0 tells whether the companion file was found, the companion name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "passlist/password_list.h"

namespace {

using dirvex::QmodemEntry;
using dirvex::fuzz::check;

std::string fieldText(const QmodemEntry& q, std::size_t offset, std::size_t width) {
  std::size_t length = std::min<std::size_t>(q.bytes[offset], width - 1);
  return std::string(reinterpret_cast<const char*>(&q.bytes[offset + 1]), length);
}

// Checks the column rule on every prefix of `text`.
void checkColumns(std::string_view text) {
  check(dirvex::listColumnAfter({}) == 0, "an empty text is at column 0");
  std::size_t before = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t after = dirvex::listColumnAfter(text.substr(0, i + 1));
    if (b == '\r') {
      check(after == 0, "a CR goes back to column 0");
    } else if (b >= 32) {
      check(after == before + 1, "a byte of 32 and above takes one column");
    } else {
      check(after == before, "any other byte takes no column");
    }
    before = after;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QmodemEntry q;
  std::memcpy(q.bytes.data(), data, std::min(size, QmodemEntry::kSize));
  const bool found = size > QmodemEntry::kSize && (data[QmodemEntry::kSize] & 1) != 0;
  const std::string_view companion =
      size > QmodemEntry::kSize + 1
          ? std::string_view(reinterpret_cast<const char*>(data) + QmodemEntry::kSize + 1,
                             size - QmodemEntry::kSize - 1)
          : std::string_view();
  const std::string line = dirvex::passwordListLine(q, found, companion);
  // The text that reaches the companion column, and more.
  checkColumns(std::string_view(line).substr(0, 256));

  const bool listed = q.bytes[87] != 0 || found;
  check(line.empty() == !listed, "listed exactly for a password length byte or a found file");
  if (!listed) return 0;

  check(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0,
        "the line ends in CR LF");
  const std::string name = fieldText(q, 0, 28);
  std::size_t trimmed = name.size();
  while (trimmed > 0 && name[trimmed - 1] == ' ') --trimmed;
  const std::string text = name + std::string(30 - trimmed, '.') + fieldText(q, 87, 15);
  check(line.compare(0, text.size(), text) == 0, "name, leader (30 - n periods), password");
  if (found && q.bytes[87] != 0) {
    check(dirvex::passwordListLine(q, false, companion) == text + "\r\n",
          "without the companion file the line ends behind the password");
  }
  const std::string rest = line.substr(text.size(), line.size() - 2 - text.size());
  if (!found) {
    check(rest.empty(), "nothing else without a companion file");
    return 0;
  }
  check(rest.size() >= companion.size() &&
            rest.compare(rest.size() - companion.size(), companion.size(), companion) == 0,
        "the companion name closes the line");
  const std::string move = rest.substr(0, rest.size() - companion.size());
  const std::size_t c = dirvex::listColumnAfter(text);
  if (c < 48) {
    check(move == std::string(47 - c, ' '), "blanks up to column 48 on the same line");
  } else {
    check(move == "\r\n" + std::string(47, ' '), "past column 47: a line end and 47 blanks");
  }
  check(dirvex::listColumnAfter(text + move) == 47, "the companion name starts at column 48");
  return 0;
}
