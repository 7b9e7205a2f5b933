// How a run ends. A failure that ends it is an Error, thrown to the one
// handler where the run ends, which decides between the restart step and
// the fatal report; Break, input that ends at a question and an ending
// signal are no failures and are returned as they are. The run returns
// every ending as an outcome, and the program maps each outcome to what
// the console shows last and to the exit status.
#ifndef DIRVEX_ERRORS_OUTCOME_H_
#define DIRVEX_ERRORS_OUTCOME_H_

namespace dirvex {

enum class Outcome {
  kCompleted,     // the summary and the closing text are shown
  kRestart,       // the handler's message and "Please correct and re-start."
  kFatal,         // the fatal report, or a failure told on standard error
  kBreak,         // Ctrl-C broke off a reply
  kInputEnded,    // the input ended at a single-key question
  kEndingSignal,  // an ending signal came while the files were written
};

}  // namespace dirvex

#endif  // DIRVEX_ERRORS_OUTCOME_H_
