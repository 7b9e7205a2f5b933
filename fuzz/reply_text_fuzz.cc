// Taking the text from a file-specification reply (parseReply) on any
// bytes: the result is a piece of the reply, and a reply is refused exactly
// when the rules refuse it. The rules are restated here on their own, step
// by step, and the two must agree.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "run/dialogue.h"

namespace {

using dirvex::fuzz::check;

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The rules, one step after the other: skip blanks and tabs; a quoted text
// runs to the next quote (or the end), any other text to the first comma
// (or the end) less its trailing blanks; behind it only blanks and tabs may
// follow.
std::optional<std::string> expectedText(std::string_view reply) {
  std::size_t i = 0;
  while (i < reply.size() && isBlankOrTab(reply[i])) ++i;
  std::string text;
  if (i < reply.size() && reply[i] == '"') {
    ++i;
    while (i < reply.size() && reply[i] != '"') text += reply[i++];
    if (i == reply.size()) return text;  // no closing quote: the rest is the text
    ++i;                                 // the closing quote
  } else {
    while (i < reply.size() && reply[i] != ',') text += reply[i++];
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  while (i < reply.size() && isBlankOrTab(reply[i])) ++i;
  if (i < reply.size()) return std::nullopt;  // a comma, or text behind the quote
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> text = dirvex::parseReply(reply);

  if (text) {
    check(text->size() <= reply.size(), "the text is never longer than the reply");
    check(reply.find(*text) != std::string_view::npos, "the text is a substring of the reply");
  } else {
    check(reply.find(',') != reply.npos || reply.find('"') != reply.npos,
          "only a comma or a closing quote can refuse a reply");
  }
  const std::optional<std::string> expected = expectedText(reply);
  check(text.has_value() == expected.has_value(), "refused exactly when the rules refuse");
  check(!text || *text == *expected, "the text the rules give");
  return 0;
}
