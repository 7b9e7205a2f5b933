// The one report of a standard output that took no more text.
#ifndef DIRVEX_RUN_OUTPUT_FAILURE_H_
#define DIRVEX_RUN_OUTPUT_FAILURE_H_

namespace dirvex {

// Writes "dirvex: cannot write to standard output: REASON" and LF to
// standard error, REASON being the text of `error` (a write that stored
// nothing is kStoredNothing, see host/writable_file.h), or "nothing
// written" for 0.
void reportOutputFailure(int error) noexcept;

}  // namespace dirvex

#endif  // DIRVEX_RUN_OUTPUT_FAILURE_H_
