// The one error handler of a run: the short messages with the restart
// step, and the standard fatal report.
#ifndef DIRVEX_ERRORS_HANDLER_H_
#define DIRVEX_ERRORS_HANDLER_H_

#include <string>

#include "errors/error.h"
#include "errors/outcome.h"
#include "errors/report_output.h"

namespace dirvex {

// What the handler closes when the run ends early.
class OpenFiles {
 public:
  // Closes every file that is still open, writing out buffered list text
  // first; when a close fails, the others are still closed and the first
  // failure is thrown.
  virtual void closeAll() = 0;

 protected:
  ~OpenFiles() = default;
};

// Handles an error that ended the run: one of the three short messages and
// the restart step for the known file errors of the run (kRestart), the
// fatal report for every other error (kFatal). On an output that names
// failures, each failure it tells is named there first (failureLine).
Outcome handleError(const Error& error, ReportOutput& out, OpenFiles& files);

// Prints "Please correct and re-start." and closes the open files
// (kRestart); a failing close gets the fatal report for the handler
// (kFatal).
Outcome restartStep(ReportOutput& out, OpenFiles& files);

// Prints the standard fatal report for `error`, closes the open files (a
// failing close gets a second report, for the handler) and, when the
// console is interactive, waits for a key; kFatal. A run that asks
// nothing reports on a console that reads no keys: no key wait.
Outcome fatalReport(const Error& error, ReportOutput& out, OpenFiles& files);

// The report's line for `error`, without line ends: the standard text, its
// line number (`lineNumber` when given, else the error's own), the module
// and the failing operation's location.
std::string fatalReportLine(const Error& error);
std::string fatalReportLine(const Error& error, int lineNumber);

// The diagnostic line that names `error`'s file and its reason, LF
// included: "dirvex: NAME: REASON". An error that concerns no file (memory
// running out) is told by its standard text.
std::string failureLine(const Error& error);

// When the console is interactive (standard input and output both the
// terminal, in a run that reads keys): a line end, "Hit any key to return
// to system", the key wait with the cursor behind the text, and a line end.
void returnToSystem(ReportOutput& out);

}  // namespace dirvex

#endif  // DIRVEX_ERRORS_HANDLER_H_
