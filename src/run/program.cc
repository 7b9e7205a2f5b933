#include "run/program.h"

#include <new>

#include "errors/handler.h"
#include "run/conversion_run.h"
#include "run/dialogue.h"

namespace dirvex {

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
  }
  console.endDialogue();
  console.flush();
  return status;
}

}  // namespace dirvex
