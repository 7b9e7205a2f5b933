// dirvex: converts a Qmodem dialing directory into a PMcomm one.
#include "host/console.h"
#include "run/program.h"

int main() {
  std::unique_ptr<dirvex::Console> console = dirvex::openConsole();
  return dirvex::runProgram(*console);
}
