// The layout of everything the program prints: items written one after the
// other, CR LF line ends, and the wrap rule.
#ifndef DIRVEX_RUN_CONSOLE_WRITER_H_
#define DIRVEX_RUN_CONSOLE_WRITER_H_

#include <string>
#include <string_view>

#include "errors/report_output.h"
#include "terminal/console.h"

namespace dirvex {

class ConsoleWriter final : public ReportOutput {
 public:
  // Failures told on it are named first when `namesFailures` (a writer on
  // standard error, in a run that asks nothing).
  explicit ConsoleWriter(Console& console, bool namesFailures = false)
      : console_(console), namesFailures_(namesFailures) {}

  // Writes one item. When the line already holds output and the item does
  // not fit into its rest, a line end comes first; a line filled exactly
  // has no room left. The column then moves on by the item's length: an
  // item of length L at column c leaves ((c + L - 1) mod width) + 1.
  void item(std::string_view text) override;

  // Writes a count as one item: a blank or "-", the digits, one blank.
  void count(int value);

  // Ends the line.
  void lineEnd() override;

  bool waitsForKey() const override { return console_.interactive(); }
  void awaitKey() override {
    console_.flush();
    console_.awaitAnyKey();
  }
  bool namesFailures() const override { return namesFailures_; }
  void flush() override { console_.flush(); }

  // Writes bytes that take no part in the wrap rule (echo, "*Break*").
  void raw(std::string_view bytes) { console_.write(bytes); }

  // The column behind the last item: 0 at the start of a line, else 1 to
  // the width.
  int column() const { return column_; }
  Console& console() { return console_; }

 private:
  Console& console_;
  bool namesFailures_;
  int column_ = 0;
};

// The text of a count item: sign position, digits, one blank.
std::string countItem(int value);

}  // namespace dirvex

#endif  // DIRVEX_RUN_CONSOLE_WRITER_H_
