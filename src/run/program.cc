#include "run/program.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "errors/exit_status.h"
#include "errors/handler.h"
#include "errors/output_failure.h"
#include "host/signals.h"
#include "run/conversion_run.h"

namespace dirvex {

namespace {

// The one place where a run's outcome becomes what the console shows last
// and the exit status. An ending signal ends the program here.
int finish(Outcome outcome, ConsoleWriter& out) {
  switch (outcome) {
    case Outcome::kCompleted:
      return exit_status::kCompleted;
    case Outcome::kRestart:
    case Outcome::kInputEnded:
      return exit_status::kRestart;
    case Outcome::kFatal:
      return exit_status::kFatal;
    case Outcome::kBreak:
      out.raw("*Break*");
      returnToSystem(out);
      return exit_status::kBreak;
    case Outcome::kEndingSignal:
      signals::endBy(signals::caught());
  }
  return exit_status::kFatal;
}

}  // namespace

int runProgram(Console& console, const GivenAnswers& given, Console* diagnostics, Env& env) {
  ConsoleWriter out(console);
  // The handler's messages and reports go to the diagnostics when they are
  // given: each failure is named first there.
  std::optional<ConsoleWriter> diagnosticWriter;
  if (diagnostics) diagnosticWriter.emplace(*diagnostics, true);
  ConversionRun run(out, diagnosticWriter ? *diagnosticWriter : out, given, env);
  const Outcome outcome = run.execute();
  int status = finish(outcome, out);
  console.endDialogue();
  console.flush();
  if (diagnostics) diagnostics->flush();
  // Once the files are open the run goes on without the console, and its
  // failure is told at the end.
  if (const int error = console.outputError()) {
    reportOutputFailure(error);
    status = exit_status::kFatal;
  }
  // A signal that came while the files were written or closed ends the
  // program now.
  signals::release();
  return status;
}

bool openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower numbers are open, so the new descriptor is `fd`.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) return false;
  }
  return true;
}

}  // namespace dirvex
