// The program's exit statuses.
#ifndef DIRVEX_ERRORS_EXIT_STATUS_H_
#define DIRVEX_ERRORS_EXIT_STATUS_H_

namespace dirvex::exit_status {

inline constexpr int kCompleted = 0;
inline constexpr int kRestart = 1;  // "Please correct and re-start.", or input ended at a question
inline constexpr int kFatal = 2;    // after the fatal report, a usage error or a failure told
inline constexpr int kBreak = 130;  // Ctrl-C in a reply; the program then ends by SIGINT

}  // namespace dirvex::exit_status

#endif  // DIRVEX_ERRORS_EXIT_STATUS_H_
