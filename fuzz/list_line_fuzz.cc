// The password list line (passwordListLine) for any entry, any companion
// name and either probe answer: an entry is listed exactly when it has a
// password length byte or a found companion file; a line is the name, the
// leader and the password, ends in CR LF, and a found companion file's name
// starts at column 48, on the same line while the text ends before column
// 48 and on a new one after 47 blanks otherwise.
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

// The column count after `text` from the start of a line: bytes of 32 and
// above count one each, a CR starts again at 0, other bytes count nothing.
std::size_t column(std::string_view text) {
  std::size_t c = 0;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\r') {
      c = 0;
    } else if (b >= 32) {
      ++c;
    }
  }
  return c;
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
  const std::string rest = line.substr(text.size(), line.size() - 2 - text.size());
  if (!found) {
    check(rest.empty(), "nothing else without a companion file");
    return 0;
  }
  check(rest.size() >= companion.size() &&
            rest.compare(rest.size() - companion.size(), companion.size(), companion) == 0,
        "the companion name closes the line");
  const std::string move = rest.substr(0, rest.size() - companion.size());
  const std::size_t c = column(text);
  if (c < 48) {
    check(move == std::string(47 - c, ' '), "blanks up to column 48 on the same line");
  } else {
    check(move == "\r\n" + std::string(47, ' '), "past column 47: a line end and 47 blanks");
  }
  check(column(text + move) == 47, "the companion name starts at column 48");
  return 0;
}
