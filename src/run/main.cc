// dirvex: converts a Qmodem dialing directory into a PMcomm one.
#include "run/program.h"
#include "terminal/console.h"

int main() {
  std::unique_ptr<dirvex::Console> console = dirvex::openConsole();
  return dirvex::runProgram(*console);
}
