// The one error handler of a run: the short messages with the restart
// step, and the standard fatal report.
#ifndef DIRVEX_ERRORS_HANDLER_H_
#define DIRVEX_ERRORS_HANDLER_H_

#include <string>

#include "errors/error.h"
#include "errors/report_output.h"

namespace dirvex {

// Exit statuses of the program.
namespace exit_status {
inline constexpr int kCompleted = 0;
inline constexpr int kRestart = 1;  // "Please correct and re-start.", or input ended at a question
inline constexpr int kFatal = 2;    // after the fatal report
inline constexpr int kBreak = 130;  // Ctrl-C in a reply; the program then ends by SIGINT
}  // namespace exit_status

// What the handler closes when the run ends early.
class OpenFiles {
 public:
  // Closes every file that is still open, writing out buffered list text
  // first; when a close fails, the others are still closed and the first
  // failure is thrown.
  virtual void closeAll() = 0;

  // Called right before the handler tells `error` (its short message, or
  // a fatal report): a run whose messages go to standard error names the
  // file and the reason there first.
  virtual void telling(const Error& error) { (void)error; }

 protected:
  ~OpenFiles() = default;
};

// Handles an error that ended the run and returns the exit status: one of
// the three short messages and the restart step for the known file errors
// of the run, the fatal report for every other error.
int handleError(const Error& error, ReportOutput& out, OpenFiles& files);

// Prints "Please correct and re-start.", closes the open files and returns
// the exit status; a failing close gets the fatal report for the handler.
int restartStep(ReportOutput& out, OpenFiles& files);

// Prints the standard fatal report for `error`, closes the open files (a
// failing close gets a second report) and, when the console is
// interactive, waits for a key. Returns the exit status. A run that asks
// nothing reports on a console that reads no keys: no key wait.
int fatalReport(const Error& error, ReportOutput& out, OpenFiles& files);

// The report's line for `error`, without line ends: the standard text, its
// line number, the module and the failing operation's location.
std::string fatalReportLine(const Error& error);

// When the console is interactive (standard input and output both the
// terminal, in a run that reads keys): a line end, "Hit any key to return
// to system", the key wait with the cursor behind the text, and a line end.
void returnToSystem(ReportOutput& out);

}  // namespace dirvex

#endif  // DIRVEX_ERRORS_HANDLER_H_
