// The command line: the two options a user looks for first, --help and
// --version. Every other argument is ignored; the program asks for
// everything it needs in its dialogue.
#ifndef DIRVEX_RUN_COMMAND_LINE_H_
#define DIRVEX_RUN_COMMAND_LINE_H_

#include <span>
#include <string_view>

namespace dirvex {

// What the command line asks for.
enum class Request {
  kRun,      // the conversion, with its dialogue
  kHelp,     // --help or -h: the usage text
  kVersion,  // --version: the version line
};

// The request of the arguments behind the program name. The first --help,
// -h or --version decides; "--" ends the options, and every other argument
// is ignored.
Request readCommandLine(std::span<const char* const> arguments);

// The usage text --help prints, lines ended by LF.
std::string_view helpText();

// The line --version prints, ended by LF.
std::string_view versionText();

// Writes the text of a help or version request to standard output and
// returns the exit status: 0, or 2 with a message on standard error when
// standard output cannot take the text.
int answerRequest(Request request);

}  // namespace dirvex

#endif  // DIRVEX_RUN_COMMAND_LINE_H_
