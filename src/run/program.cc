#include "run/program.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "errors/diagnostics.h"
#include "errors/exit_status.h"
#include "errors/handler.h"
#include "errors/output_failure.h"
#include "host/signals.h"
#include "run/conversion_run.h"
#include "run/dialogue.h"

namespace dirvex {

namespace {

// A backup that could not be made: one line on standard error.
void reportBackupFailure(const BackupFailed& failure) {
  std::string reason = "cannot back up";
  if (!failure.backup.empty()) reason += " to " + quotedName(failure.backup);
  reason += ": " + failure.reason;
  tell(failure.file, reason);
}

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
  // On standard error, each failure the handler tells is named first.
  ConsoleWriter apart(diagnostics ? *diagnostics : console, diagnostics != nullptr);
  // The handler's writer; what the run wrote before comes out first.
  auto handlerOut = [&]() -> ConsoleWriter& {
    if (!diagnostics) return out;
    console.flush();
    return apart;
  };
  ConversionRun run(out, given, env);
  Outcome outcome = Outcome::kFatal;
  // The handler is in force for everything the run does.
  try {
    outcome = run.execute();
  } catch (const Error& e) {
    outcome = handleError(e, handlerOut(), run);
  } catch (const std::bad_alloc&) {
    outcome = fatalReport(Error(err::kOutOfMemory, Site::kMemory), handlerOut(), run);
  } catch (const BackupFailed& failure) {
    // Nothing was changed yet: the files are let go, what the run created
    // is removed again.
    try {
      run.closeAll();
    } catch (const Error&) {
    }
    console.flush();
    reportBackupFailure(failure);
  } catch (const OutputFailed&) {
    // Before any file was opened; told below.
  }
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
