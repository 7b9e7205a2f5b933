// The program from start to exit status.
#ifndef DIRVEX_RUN_PROGRAM_H_
#define DIRVEX_RUN_PROGRAM_H_

#include "host/env.h"
#include "run/given_answers.h"
#include "terminal/console.h"

namespace dirvex {

// Runs one conversion on `console` under the error handler, with the
// answers `given` before it, and returns the process's exit status. The
// handler's messages and reports go to `diagnostics` when it is given, to
// `console` otherwise.
// The run's files are those of `env`.
int runProgram(Console& console, const GivenAnswers& given = {}, Console* diagnostics = nullptr,
               Env& env = Env::posix());

// Opens standard input, output and error on /dev/null where they are
// closed, so that no file the run opens takes their numbers. False when
// that fails.
bool openStandardDescriptors();

}  // namespace dirvex

#endif  // DIRVEX_RUN_PROGRAM_H_
