/*
 * Chooses the console by standard input alone, so a terminal there is used even when standard
 * output is redirected.
 */
#include "terminal/console.h"

#include <unistd.h>

#include "terminal/console_stream.h"
#include "terminal/console_terminal.h"

namespace dirvex {

std::unique_ptr<Console> openConsole() {
  if (::isatty(STDIN_FILENO)) return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
  return std::make_unique<StreamConsole>(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace dirvex
