// dirvex: converts a Qmodem dialing directory into a PMcomm one.
#include <span>

#include "host/file.h"
#include "run/command_line.h"
#include "run/program.h"
#include "terminal/console.h"

int main(int argc, char** argv) {
  dirvex::failWritesBeyondFileSizeLimit();
  // --help and --version are answered before the console is opened: they
  // change no terminal setting and touch no file.
  const dirvex::Request request = dirvex::readCommandLine(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
  if (request != dirvex::Request::kRun) return dirvex::answerRequest(request);
  std::unique_ptr<dirvex::Console> console = dirvex::openConsole();
  return dirvex::runProgram(*console);
}
