// The program from start to exit status.
#ifndef DIRVEX_RUN_PROGRAM_H_
#define DIRVEX_RUN_PROGRAM_H_

#include "terminal/console.h"

namespace dirvex {

// Runs one conversion on `console` under the error handler and returns the
// process's exit status.
int runProgram(Console& console);

}  // namespace dirvex

#endif  // DIRVEX_RUN_PROGRAM_H_
