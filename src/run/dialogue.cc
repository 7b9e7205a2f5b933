/*
 * Asks the questions and turns what the console returns into answers. A typed file specification
 * goes from readReply() through parseReply() to askFileSpec(), which tells three results apart: a
 * text is the answer, an empty text selects the current value, and nullopt starts another round.
 */
#include "run/dialogue.h"

#include "errors/error.h"

namespace dirvex {

std::optional<char> askKey(ConsoleWriter& out, std::string_view prompt, std::string_view letters) {
  out.line(prompt);
  for (;;) {
    Key key = out.console().readKey();
    if (key.kind == Key::Kind::kEnd) return std::nullopt;
    // The kind is tested first, so the byte of a key sequence can't pass for a letter.
    if (key.kind == Key::Kind::kByte && letters.find(static_cast<char>(key.byte)) != letters.npos) {
      return static_cast<char>(key.byte);
    }
  }
}

std::optional<std::string> parseReply(std::string_view reply) {
  constexpr std::string_view kBlanks = " \t";
  std::size_t pos = reply.find_first_not_of(kBlanks);
  if (pos == reply.npos) return std::string();
  std::string text;
  if (reply[pos] == '"') {
    std::size_t close = reply.find('"', pos + 1);
    if (close == reply.npos) return std::string(reply.substr(pos + 1));
    text = reply.substr(pos + 1, close - pos - 1);
    pos = close + 1;
  } else {
    std::size_t end = reply.find(',', pos);
    if (end == reply.npos) end = reply.size();
    text = reply.substr(pos, end - pos);
    // A reply of "," leaves text empty here: npos + 1 wraps to 0 and erase(0) removes nothing.
    text.erase(text.find_last_not_of(' ') + 1);
    pos = end;
  }
  pos = reply.find_first_not_of(kBlanks, pos);
  // For "a ," pos stands on the comma, so the reply is refused.
  if (pos != reply.npos) return std::nullopt;
  return text;
}

std::optional<std::string> askFileSpec(ConsoleWriter& out, std::string_view label,
                                       const std::string& current) {
  std::string prompt(label);
  prompt += current;
  prompt += ">: ";
  out.item(prompt);
  for (;;) {
    const Reply reply = out.console().readReply();
    switch (reply.ending) {
      case Reply::Ending::kLine:
        break;
      case Reply::Ending::kBreak:
        return std::nullopt;
      case Reply::Ending::kInputEnded:
        throw Error(err::kInputPastEnd, Site::kReadReply);
    }
    out.lineEnd();
    std::optional<std::string> text = parseReply(reply.text);
    if (text) return text->empty() ? current : *text;
    out.lineEnd();
    out.line("Redo from start");
  }
}

}  // namespace dirvex
