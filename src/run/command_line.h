// The command line: the answers of the dialogue as options, the two
// directory files as operands, and --help and --version.
//
//   dirvex [OPTION]... [QMODEM-FILE [PMCOMM-FILE]]
#ifndef DIRVEX_RUN_COMMAND_LINE_H_
#define DIRVEX_RUN_COMMAND_LINE_H_

#include <span>
#include <string_view>

#include "run/given_answers.h"
#include "show/show_options.h"

namespace dirvex {

// What the command line asks for.
enum class Request {
  kRun,      // the conversion, asking what the command line leaves open
  kHelp,     // --help or -h: the usage text
  kVersion,  // --version: the version and licence lines
  kRefused,  // a usage error, already reported on standard error
  kShow,     // --show: list directory files, see show/show_run.h
};

struct CommandLine {
  Request request = Request::kRun;
  GivenAnswers answers;
  ShowOptions show;
};

// Reads the arguments behind the program name with getopt_long: long
// options may be abbreviated, options and operands may be mixed, and "--"
// ends the options. Options are read in order; --help or --version ends
// the reading at once. Of two opposite options the last one holds. An
// unknown option, an argument to an option that takes none, or a third
// operand is refused: one line in getopt's wording (told by the program,
// the option quoted as diagnostics quote names) and "Try 'dirvex --help'
// for more information." go to standard error.
//
// The operand "-" as QMODEM-FILE names standard input. A command line that
// answers anything reads the answers it leaves open from standard input
// only when `inputIsTerminal`: otherwise
// a file operand not given takes its default, as Enter at its prompt would,
// and a question no option answers is refused in the same way, naming the
// options that answer it.
CommandLine readCommandLine(std::span<const char* const> arguments, bool inputIsTerminal = true);

// The usage text --help prints, lines ended by LF.
std::string_view helpText();

// The lines --version prints, ended by LF.
std::string_view versionText();

// Writes the text of a help or version request to standard output and
// returns the exit status: 0, or 2 with a message on standard error when
// standard output cannot take the text.
int answerRequest(Request request);

}  // namespace dirvex

#endif  // DIRVEX_RUN_COMMAND_LINE_H_
