// Where the error handler writes: the console's items and lines, and the
// way out of the program, the key wait at the end of a report.
#ifndef DIRVEX_ERRORS_REPORT_OUTPUT_H_
#define DIRVEX_ERRORS_REPORT_OUTPUT_H_

#include <string_view>

namespace dirvex {

class ReportOutput {
 public:
  // Writes one item of text under the console's wrap rule.
  virtual void item(std::string_view text) = 0;

  // Ends the line.
  virtual void lineEnd() = 0;

  // An item and a line end.
  void line(std::string_view text) {
    item(text);
    lineEnd();
  }

  // True when the way out waits for a key: standard input and output are
  // both the terminal, in a run that reads keys.
  virtual bool waitsForKey() const = 0;

  // Shows everything written so far and waits for one key, not echoed.
  virtual void awaitKey() = 0;

  // True when this output is standard error, in a run that asks nothing:
  // the handler names each failure's file and reason there first, as one
  // diagnostic line.
  virtual bool namesFailures() const { return false; }

  // Writes out what was written so far (before a diagnostic line that goes
  // to standard error at once).
  virtual void flush() = 0;

 protected:
  ~ReportOutput() = default;
};

}  // namespace dirvex

#endif  // DIRVEX_ERRORS_REPORT_OUTPUT_H_
