#include "run/program.h"

#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include "errors/handler.h"
#include "host/signals.h"
#include "run/conversion_run.h"
#include "run/dialogue.h"

namespace dirvex {

namespace {

// A console output that failed: one line on standard error.
void reportOutputFailure(int error) {
  std::string message = "dirvex: cannot write to standard output: ";
  message += std::strerror(error);
  message += '\n';
  (void)!::write(STDERR_FILENO, message.data(), message.size());
}

}  // namespace

int runProgram(Console& console) {
  ConsoleWriter out(console);
  ConversionRun run(out);
  int status = exit_status::kCompleted;
  // The handler is in force for everything the run does.
  try {
    run.execute();
  } catch (const Error& e) {
    status = handleError(e, out, run);
  } catch (const InputEnded&) {
    status = exit_status::kRestart;
  } catch (const BreakRequested&) {
    out.raw("*Break*");
    returnToSystem(out);
    status = exit_status::kBreak;
  } catch (const std::bad_alloc&) {
    status = fatalReport(Error(err::kOutOfMemory, Site::kMemory), out, run);
  } catch (const OutputFailed&) {
    status = exit_status::kFatal;  // before any file was opened
  }
  console.endDialogue();
  console.flush();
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

}  // namespace dirvex
