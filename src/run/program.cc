#include "run/program.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "errors/diagnostics.h"
#include "errors/handler.h"
#include "host/signals.h"
#include "run/conversion_run.h"
#include "run/dialogue.h"
#include "run/output_failure.h"

namespace dirvex {

namespace {

// A backup that could not be made: one line on standard error.
void reportBackupFailure(const BackupFailed& failure) {
  std::string reason = "cannot back up";
  if (!failure.backup.empty()) reason += " to " + quotedName(failure.backup);
  reason += ": " + failure.reason;
  tell(failure.file, reason);
}

}  // namespace

int runProgram(Console& console, const GivenAnswers& given, Console* diagnostics, Env& env) {
  ConsoleWriter out(console);
  ConsoleWriter apart(diagnostics ? *diagnostics : console);
  // The handler's writer; what the run wrote before comes out first.
  auto handlerOut = [&]() -> ConsoleWriter& {
    if (!diagnostics) return out;
    console.flush();
    return apart;
  };
  ConversionRun run(out, given, env);
  if (diagnostics) run.nameFailuresOn(apart);
  int status = exit_status::kCompleted;
  // The handler is in force for everything the run does.
  try {
    run.execute();
  } catch (const Error& e) {
    status = handleError(e, handlerOut(), run);
  } catch (const InputEnded&) {
    status = exit_status::kRestart;
  } catch (const BreakRequested&) {
    out.raw("*Break*");
    returnToSystem(out);
    status = exit_status::kBreak;
  } catch (const std::bad_alloc&) {
    status = fatalReport(Error(err::kOutOfMemory, Site::kMemory), handlerOut(), run);
  } catch (const BackupFailed& failure) {
    // Nothing was changed yet: the files are let go, what the run created
    // is removed again.
    try {
      run.closeAll();
    } catch (const Error&) {
    }
    console.flush();
    reportBackupFailure(failure);
    status = exit_status::kFatal;
  } catch (const OutputFailed&) {
    status = exit_status::kFatal;  // before any file was opened
  }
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
