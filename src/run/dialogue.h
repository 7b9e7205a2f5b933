// The dialogue of a run: single-key questions, file-specification prompts
// and the base names derived from the specifications.
#ifndef DIRVEX_RUN_DIALOGUE_H_
#define DIRVEX_RUN_DIALOGUE_H_

#include <optional>
#include <string>
#include <string_view>

#include "run/console_writer.h"

namespace dirvex {

// Writes `prompt` on a line of its own and waits for a key that is one of
// `letters` (compared byte for byte); other keys are consumed silently.
// Returns the accepted key, or nullopt when the input ends first.
std::optional<char> askKey(ConsoleWriter& out, std::string_view prompt, std::string_view letters);

// Takes the text of one reply: leading blanks and tabs skipped, then either
// a double-quoted text (up to the next quote or the end) or the text up to
// the first comma with trailing blanks removed. Returns nullopt when
// anything but blanks and tabs follows the text: the reply is refused.
std::optional<std::string> parseReply(std::string_view reply);

// Prompts with `label`, the current specification and ">: ", and returns
// the file specification the reply gives, or `current` when it gives none. A
// refused reply gets "Redo from start" and is asked again. Returns nullopt
// when Ctrl-C breaks off the reply. Input that ends before a reply's line
// end is the error "Input past end of file", thrown.
std::optional<std::string> askFileSpec(ConsoleWriter& out, std::string_view label,
                                       const std::string& current);

}  // namespace dirvex

#endif  // DIRVEX_RUN_DIALOGUE_H_
