// dirvex: converts a Qmodem dialing directory into a PMcomm one.
#include <csignal>
#include <memory>
#include <span>

#include <unistd.h>

#include "errors/handler.h"
#include "host/file.h"
#include "host/signals.h"
#include "run/command_line.h"
#include "run/program.h"
#include "show/show_run.h"
#include "terminal/console.h"
#include "terminal/console_stream.h"

int main(int argc, char** argv) {
  dirvex::failWritesBeyondFileSizeLimit();
  if (!dirvex::openStandardDescriptors()) return dirvex::exit_status::kFatal;
  // The command line is read before the console is opened: --help,
  // --version and a refused command line change no terminal setting and
  // touch no file.
  const dirvex::CommandLine commandLine = dirvex::readCommandLine(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)),
      ::isatty(STDIN_FILENO) == 1);
  switch (commandLine.request) {
    case dirvex::Request::kRun:
      break;
    case dirvex::Request::kRefused:
      return dirvex::exit_status::kFatal;
    case dirvex::Request::kHelp:
    case dirvex::Request::kVersion:
      return dirvex::answerRequest(commandLine.request);
    case dirvex::Request::kShow:
      // A mode of its own: no dialogue, no console, nothing written to a
      // file; SIGPIPE ignored as in every run, and taken again when the
      // listing's reader goes.
      dirvex::signals::install();
      return dirvex::runShow(commandLine.show);
  }
  // From here on the terminal is put back on every signal that ends the
  // program, and the conversion ends by one only between two entries.
  dirvex::signals::install();
  if (commandLine.answers.complete()) {
    // Nothing to ask: standard input is never read and a terminal on it is
    // left as it is; the handler's lines go where diagnostics go.
    dirvex::StreamConsole console(-1, STDOUT_FILENO);
    dirvex::StreamConsole diagnostics(-1, STDERR_FILENO);
    return dirvex::runProgram(console, commandLine.answers, &diagnostics);
  }
  std::unique_ptr<dirvex::Console> console = dirvex::openConsole();
  const int status = dirvex::runProgram(*console, commandLine.answers);
  console.reset();  // the terminal as it was
  // Ctrl-C broke the run off: it ends by SIGINT, as a program that Ctrl-C
  // ends does, and the SIGINT reaches its foreground job as the terminal
  // would send it, so that a shell or a script that runs it in a loop
  // stops the loop.
  if (status == dirvex::exit_status::kBreak) dirvex::signals::endByInterrupt(STDIN_FILENO);
  return status;
}
